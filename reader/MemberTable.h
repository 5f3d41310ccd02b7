// The members of IQETVideoFileTemplate and Im2vFile3 as data: one row per
// function-table slot, in interface order, with its dispatch id, name, kind,
// lock rule and parameters, and a thunk that calls the C++ member in that
// slot.  IDispatch::Invoke, GetIDsOfNames and the type information are all
// served from these rows, so the names and types a script sees are those of
// the C++ interface by construction (the parameter types are derived from
// the member's signature at compile time).
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "QETm2vFile3/Im2vFile3.h"

namespace QETReader {

// Bits as in the DISPATCH_ flags and INVOKEKIND.
enum class MemberKind : WORD {
    Method = DISPATCH_METHOD,
    PropertyGet = DISPATCH_PROPERTYGET,
    PropertyPut = DISPATCH_PROPERTYPUT,
};

enum class LockRule { Held, None };

enum class ParamDirection { In, Out, InOut };

struct ParamInfo {
    std::u16string_view name;
    VARTYPE type;  // for Out / InOut the pointee's type (the member takes type*)
    ParamDirection direction;
};

// Calls the member on self.  args holds one VARIANT per parameter, in
// declaration order: an In parameter as a value of exactly its type (a
// VT_VARIANT parameter: the VARIANT itself), an Out or InOut one as
// VT_BYREF | type pointing at the storage the member writes.
using MemberThunk = HRESULT (*)(IQETVideoFileTemplate* self, VARIANT* const* args);

struct MemberEntry {
    DISPID id;
    std::u16string_view name;
    MemberKind kind;
    LockRule lock;
    std::vector<ParamInfo> params;
    std::size_t slot;  // position in the function table, IUnknown's and IDispatch's seven included
    MemberThunk call;  // null for event methods, which the reader calls rather than serves

    // The trailing Out parameter, which automation treats as the result.
    bool HasResult() const { return !params.empty() && params.back().direction == ParamDirection::Out; }
    std::size_t InCount() const { return params.size() - (HasResult() ? 1 : 0); }
};

// The function table of IQETVideoFileTemplate (300001 to 300051).
std::span<const MemberEntry> TemplateMembers();
// The function table of Im2vFile3: TemplateMembers() followed by Is_m2vFile.
std::span<const MemberEntry> ReaderMembers();
// The one method of the dispatch-only event interface _Im2vFile3Events.
std::span<const MemberEntry> EventMembers();

// The entry with this dispatch id that answers the DISPATCH_ flags: a put for
// PROPERTYPUT / PROPERTYPUTREF, else the get or the method that the flags
// allow.  Null when there is none.
const MemberEntry* FindMember(std::span<const MemberEntry> members, DISPID id, WORD flags);

// Case-insensitive lookup, as automation compares names.
const MemberEntry* FindMemberByName(std::span<const MemberEntry> members, std::u16string_view name);

bool NamesEqual(std::u16string_view a, std::u16string_view b);

}  // namespace QETReader
