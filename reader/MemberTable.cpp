/*
 * Builds the tables that describe the reader's COM members and its event: id, name, kind, lock
 * rule, parameters, slot and a function that makes the call from an array of VARIANTs. Each row of
 * the reader's table is generated from a member function pointer, so parameter types and the call
 * follow the C++ declaration. The tables are built on first use and then stay unchanged, which
 * lets the lookups hand out spans and pointers into them. Row order carries meaning: slots are
 * computed from it, and TemplateMembers cuts off the last row.
 */
#include "reader/MemberTable.h"

#include <tuple>
#include <utility>

namespace QETReader {

namespace {

// How a C++ parameter type travels in a VARIANT.  A pointer is an out
// parameter of the pointee's type, except BSTR and IUnknown*, which are
// values of their own.
template <class T>
struct Arg;

// Get reads the union field without looking at vt, so the VARIANT must already hold the type named
// here; the same goes for the other value types below.
template <>
struct Arg<LONG> {
    static constexpr VARTYPE type = VT_I4;
    static constexpr ParamDirection direction = ParamDirection::In;
    static LONG Get(VARIANT* v) { return v->lVal; }
};

template <>
struct Arg<DOUBLE> {
    static constexpr VARTYPE type = VT_R8;
    static constexpr ParamDirection direction = ParamDirection::In;
    static DOUBLE Get(VARIANT* v) { return v->dblVal; }
};

// VARIANT_BOOL shares its C++ type with SHORT; no member takes a SHORT.
template <>
struct Arg<VARIANT_BOOL> {
    static constexpr VARTYPE type = VT_BOOL;
    static constexpr ParamDirection direction = ParamDirection::In;
    static VARIANT_BOOL Get(VARIANT* v) { return v->boolVal; }
};

// BSTR is itself a pointer to OLECHAR; without this full specialization it would match Arg<T*> and
// be taken for an out parameter.
template <>
struct Arg<BSTR> {
    static constexpr VARTYPE type = VT_BSTR;
    static constexpr ParamDirection direction = ParamDirection::In;
    static BSTR Get(VARIANT* v) { return v->bstrVal; }
};

// The pointer is borrowed from the VARIANT: no reference is added for the call.
template <>
struct Arg<IUnknown*> {
    static constexpr VARTYPE type = VT_UNKNOWN;
    static constexpr ParamDirection direction = ParamDirection::In;
    static IUnknown* Get(VARIANT* v) { return v->punkVal; }
};

// By value: a shallow copy of the caller's VARIANT, which the member neither
// keeps nor frees.
template <>
struct Arg<VARIANT> {
    static constexpr VARTYPE type = VT_VARIANT;
    static constexpr ParamDirection direction = ParamDirection::In;
    static VARIANT Get(VARIANT* v) { return *v; }
};

// The type is the pointee's, without VT_BYREF, and the address comes from byref. LONG* gives VT_I4
// and Out; IUnknown** gives VT_UNKNOWN and Out, since its pointee is the value type above.
template <class T>
struct Arg<T*> {
    static constexpr VARTYPE type = Arg<T>::type;
    static constexpr ParamDirection direction = ParamDirection::Out;
    static T* Get(VARIANT* v) { return static_cast<T*>(v->byref); }
};

template <class F>
struct Signature;

// Splits a member function pointer into its class and parameter list. A member that is const or
// noexcept, or returns something other than HRESULT, does not match and stops the build.
template <class C, class... A>
struct Signature<HRESULT (C::*)(A...)> {
    using Class = C;
    using Args = std::tuple<A...>;
    static constexpr std::size_t arity = sizeof...(A);
};

// args must hold one VARIANT per parameter, in declaration order; the count has to be right before
// the call. The downcast is static, so the row for Is_m2vFile needs a self that really is an
// Im2vFile3.
template <auto Fn, std::size_t... I>
HRESULT CallWith(IQETVideoFileTemplate* self, VARIANT* const* args, std::index_sequence<I...>) {
    using S = Signature<decltype(Fn)>;
    // Class is IQETVideoFileTemplate or, for Is_m2vFile, Im2vFile3, which
    // derives from it singly.
    auto* target = static_cast<typename S::Class*>(self);
    // For ReadAudio this expands to a call with args[0]->dblVal and args[1]->byref cast to
    // IUnknown**.
    return (target->*Fn)(Arg<std::tuple_element_t<I, typename S::Args>>::Get(args[I])...);
}

// Gives each member the same plain signature, so that its address fits the one function pointer
// field of MemberEntry; which member is called is fixed by the template argument.
template <auto Fn>
HRESULT Call(IQETVideoFileTemplate* self, VARIANT* const* args) {
    return CallWith<Fn>(self, args, std::make_index_sequence<Signature<decltype(Fn)>::arity>());
}

// Pairs each name with the parameter type at the same position. ReadAudio yields Duration as
// VT_R8, In, and pAudio as VT_UNKNOWN, Out.
template <auto Fn, std::size_t... I>
std::vector<ParamInfo> Params(const std::u16string_view (&names)[sizeof...(I)], std::index_sequence<I...>) {
    using Args = typename Signature<decltype(Fn)>::Args;
    return {ParamInfo{names[I], Arg<std::tuple_element_t<I, Args>>::type,
                      Arg<std::tuple_element_t<I, Args>>::direction}...};
}

template <auto Fn, class... Names>
MemberEntry Make(DISPID id, std::u16string_view name, MemberKind kind, Names... names) {
    constexpr std::size_t arity = Signature<decltype(Fn)>::arity;
    // A missing or surplus name stops the build, so names and types cannot differ in number.
    static_assert(sizeof...(Names) == arity, "one name per parameter");
    std::vector<ParamInfo> params;
    // CloseFile has no parameters, and C++ has no arrays of length 0, so the list is made for one
    // parameter or more.
    if constexpr (arity > 0) {
        const std::u16string_view list[arity] = {std::u16string_view(names)...};
        params = Params<Fn>(list, std::make_index_sequence<arity>());
    }
    // Held is the default that Unlocked overrides, and slot 0 is a placeholder until
    // BuildReaderTable numbers the rows.
    return MemberEntry{id, name, kind, LockRule::Held, std::move(params), 0, &Call<Fn>};
}

template <auto Fn, class... Names>
MemberEntry Method(DISPID id, std::u16string_view name, Names... names) {
    return Make<Fn>(id, name, MemberKind::Method, names...);
}

template <auto Fn, class... Names>
MemberEntry Get(DISPID id, std::u16string_view name, Names... names) {
    return Make<Fn>(id, name, MemberKind::PropertyGet, names...);
}

// A setter has exactly one parameter, named newVal in each row; a member with more would trip the
// assertion in Make.
template <auto Fn>
MemberEntry Put(DISPID id, std::u16string_view name) {
    return Make<Fn>(id, name, MemberKind::PropertyPut, u"newVal");
}

// Wraps the rows whose members take no object lock: WriteAudio, WriteData and
// put_videoTracksCount. If one of those bodies starts to take the lock, its row has to change with
// it.
MemberEntry Unlocked(MemberEntry e) {
    e.lock = LockRule::None;
    return e;
}

using T = IQETVideoFileTemplate;

// Rows must stand in the order of the interface's virtual functions, because position decides the
// slot; a getter and its setter share an id but are two rows. A new row shifts the slots of the
// rows after it, and Is_m2vFile has to stay last for TemplateMembers.
std::vector<MemberEntry> BuildReaderTable() {
    std::vector<MemberEntry> t = {
        Get<&T::get_Status>(300001, u"Status", u"pVal"),
        Method<&T::OpenFile>(300002, u"OpenFile", u"fileName"),
        Method<&T::CreateVideoFile>(300003, u"CreateVideoFile", u"fileName"),
        Method<&T::CloseFile>(300004, u"CloseFile"),
        Method<&T::SetAdditionalParam>(300005, u"SetAdditionalParam", u"ParamName", u"ParamValue"),
        Method<&T::GetAdditionalParam>(300006, u"GetAdditionalParam", u"ParamName", u"ParamValue"),
        Method<&T::ReadVideo>(300007, u"ReadVideo", u"pVideo"),
        Method<&T::ReadAudio>(300008, u"ReadAudio", u"Duration", u"pAudio"),
        Method<&T::ReadAudioSamples>(300009, u"ReadAudioSamples", u"nSamples", u"pAudio"),
        Method<&T::ReadData>(300010, u"ReadData", u"pData"),
        Method<&T::WriteVideo>(300011, u"WriteVideo", u"pVideo"),
        Unlocked(Method<&T::WriteAudio>(300012, u"WriteAudio", u"pAudio")),
        Unlocked(Method<&T::WriteData>(300013, u"WriteData", u"pData")),
        Get<&T::get_SeekEnabled>(300014, u"SeekEnabled", u"pVal"),
        Get<&T::get_SeekMode>(300015, u"SeekMode", u"pVal"),
        Put<&T::put_SeekMode>(300015, u"SeekMode"),
        Method<&T::Seek>(300016, u"Seek", u"nVal"),
        Method<&T::SkipVideo>(300017, u"SkipVideo", u"nVal"),
        Method<&T::SkipAudio>(300018, u"SkipAudio", u"nVal"),
        Method<&T::SkipData>(300019, u"SkipData", u"nVal"),
        Get<&T::get_CompressedVideo>(300020, u"CompressedVideo", u"pVal"),
        Put<&T::put_CompressedVideo>(300020, u"CompressedVideo"),
        Get<&T::get_CompressedAudio>(300021, u"CompressedAudio", u"pVal"),
        Put<&T::put_CompressedAudio>(300021, u"CompressedAudio"),
        Get<&T::get_CompressedData>(300022, u"CompressedData", u"pVal"),
        Put<&T::put_CompressedData>(300022, u"CompressedData"),
        Get<&T::get_videoFormat>(300023, u"videoFormat", u"pVal"),
        Put<&T::put_videoFormat>(300023, u"videoFormat"),
        Get<&T::get_audioFormat>(300024, u"audioFormat", u"pVal"),
        Put<&T::put_audioFormat>(300024, u"audioFormat"),
        Get<&T::get_dataFormat>(300025, u"dataFormat", u"pVal"),
        Put<&T::put_dataFormat>(300025, u"dataFormat"),
        Get<&T::get_videoCurrentTime>(300026, u"videoCurrentTime", u"pVal"),
        Get<&T::get_audioCurrentTime>(300027, u"audioCurrentTime", u"pVal"),
        Get<&T::get_dataCurrentTime>(300028, u"dataCurrentTime", u"pVal"),
        Get<&T::get_videoDuration>(300029, u"videoDuration", u"pVal"),
        Get<&T::get_audioDuration>(300030, u"audioDuration", u"pVal"),
        Get<&T::get_dataDuration>(300031, u"dataDuration", u"pVal"),
        Get<&T::get_videoTracksCount>(300032, u"videoTracksCount", u"pVal"),
        Unlocked(Put<&T::put_videoTracksCount>(300032, u"videoTracksCount")),
        Get<&T::get_audioTracksCount>(300033, u"audioTracksCount", u"pVal"),
        Put<&T::put_audioTracksCount>(300033, u"audioTracksCount"),
        Get<&T::get_dataTracksCount>(300034, u"dataTracksCount", u"pVal"),
        Put<&T::put_dataTracksCount>(300034, u"dataTracksCount"),
        Get<&T::get_videoTrackNumber>(300035, u"videoTrackNumber", u"pVal"),
        Put<&T::put_videoTrackNumber>(300035, u"videoTrackNumber"),
        Get<&T::get_audioTrackNumber>(300036, u"audioTrackNumber", u"pVal"),
        Put<&T::put_audioTrackNumber>(300036, u"audioTrackNumber"),
        Get<&T::get_dataTrackNumber>(300037, u"dataTrackNumber", u"pVal"),
        Put<&T::put_dataTrackNumber>(300037, u"dataTrackNumber"),
        Get<&T::get_availableVideoFormatsCount>(300038, u"availableVideoFormatsCount", u"pVal"),
        Get<&T::get_availableVideoFormat>(300039, u"availableVideoFormat", u"Index", u"pVal"),
        Get<&T::get_availableAudioFormatsCount>(300040, u"availableAudioFormatsCount", u"pVal"),
        Get<&T::get_availableAudioFormat>(300041, u"availableAudioFormat", u"Index", u"pVal"),
        Get<&T::get_availableDataFormatsCount>(300042, u"availableDataFormatsCount", u"pVal"),
        Get<&T::get_availableDataFormat>(300043, u"availableDataFormat", u"Index", u"pVal"),
        Get<&T::get_VideoFrameTrasformFilter>(300044, u"VideoFrameTrasformFilter", u"pVal"),
        Get<&T::get_ExtraData>(300050, u"ExtraData", u"pVal"),
        Put<&T::put_ExtraData>(300050, u"ExtraData"),
        Get<&T::get_ExtraDataEnabled>(300051, u"ExtraDataEnabled", u"pVal"),
        Put<&T::put_ExtraDataEnabled>(300051, u"ExtraDataEnabled"),
        Method<&Im2vFile3::Is_m2vFile>(307000, u"Is_m2vFile", u"fileName", u"Result"),
    };
    // After QueryInterface, AddRef, Release, GetTypeInfoCount, GetTypeInfo,
    // GetIDsOfNames and Invoke.
    constexpr std::size_t kFirstSlot = 7;
    // Ids play no part in this, so their gaps do no harm: get_SeekMode is row 14 and gets slot 21,
    // put_SeekMode is row 15 and gets slot 22, though both have id 300015.
    for (std::size_t i = 0; i < t.size(); ++i) t[i].slot = kFirstSlot + i;
    return t;
}

const std::vector<MemberEntry>& ReaderTable() {
    // A local static is initialised once even when several threads arrive together, and it lasts
    // until program exit, as the spans and pointers handed out require.
    static const std::vector<MemberEntry> table = BuildReaderTable();
    return table;
}

// Folds A to Z alone, independent of the locale: 'S' becomes 's', while accented letters must
// match exactly.
OLECHAR Fold(OLECHAR c) { return c >= u'A' && c <= u'Z' ? static_cast<OLECHAR>(c - u'A' + u'a') : c; }

}  // namespace

std::span<const MemberEntry> ReaderMembers() { return ReaderTable(); }

std::span<const MemberEntry> TemplateMembers() {
    // Every row but the last, Is_m2vFile.
    return ReaderMembers().first(ReaderTable().size() - 1);
}

std::span<const MemberEntry> EventMembers() {
    // The null function pointer makes this row a description alone; code that walks the table must
    // not call through it. Cancel is InOut, so a value set by the receiver can travel back.
    static const std::vector<MemberEntry> table = {
        MemberEntry{DISPID_ProcessVideoFile,
                    u"ProcessVideoFile",
                    MemberKind::Method,
                    LockRule::None,
                    {{u"ID", VT_I4, ParamDirection::In},
                     {u"Percent", VT_I4, ParamDirection::In},
                     {u"Cancel", VT_I2, ParamDirection::InOut}},
                    0,
                    nullptr},
    };
    return table;
}

bool NamesEqual(std::u16string_view a, std::u16string_view b) {
    // Settled first because the loop indexes both views by the size of a.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

// Finds the row that fits both the id and the DISPATCH_ flags of a call, or gives null. Kinds are
// tested as flag bits, so their values must equal DISPATCH_METHOD and DISPATCH_PROPERTYGET. For id
// 300015, DISPATCH_PROPERTYGET finds the getter's row and DISPATCH_PROPERTYPUT the setter's.
// Method and get flags set together match a row of either kind.
const MemberEntry* FindMember(std::span<const MemberEntry> members, DISPID id, WORD flags) {
    // A put flag outweighs other flags in the same call, and a put by reference uses the same row
    // as a plain one.
    const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
    for (const MemberEntry& e : members) {
        if (e.id != id) continue;
        if (put) {
            if (e.kind == MemberKind::PropertyPut) return &e;
        } else if (e.kind != MemberKind::PropertyPut && (flags & static_cast<WORD>(e.kind)) != 0) {
            return &e;
        }
    }
    return nullptr;
}

// For a property with both accessors the getter's row comes first and is returned. That is enough
// for the id, which the two share, but the setter's slot and parameters need FindMember with a put
// flag.
const MemberEntry* FindMemberByName(std::span<const MemberEntry> members, std::u16string_view name) {
    for (const MemberEntry& e : members)
        if (NamesEqual(e.name, name)) return &e;
    return nullptr;
}

}  // namespace QETReader
