/*
 * Builds one description object for each type and hands it out by TypeId. Each object is a
 * function-local static, created on first request and then shared by all callers, so the pointers
 * stay valid until static destruction at exit. Types refer to each other by TypeId rather than by
 * pointer, so building one never needs another to exist.
 */
#include "reader/TypeLibrary.h"

#include <array>

namespace QETReader {

namespace {

constexpr WORD kDualFlags = TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE;

CTableTypeInfo& Template() {
    // The values are positional and must follow the field order of TypeDescription; the two
    // closing flags are hasFunctionTable and instanceIsReader, which swap silently if misplaced.
    static CTableTypeInfo info({IID_IQETVideoFileTemplate,
                                u"IQETVideoFileTemplate",
                                u"",
                                TKIND_DISPATCH,
                                kDualFlags,
                                TemplateMembers(),
                                {},
                                true,
                                false});
    return info;
}

// The dispatch view lists the inherited members too, so that a host sees
// every member from this one description; the base is named all the same.
CTableTypeInfo& Reader() {
    static CTableTypeInfo info({IID_Im2vFile3,
                                u"Im2vFile3",
                                u"Im2vFile3 Interface",
                                TKIND_DISPATCH,
                                kDualFlags,
                                ReaderMembers(),
                                {{TypeId::Template, 0}},
                                true,
                                true});
    return info;
}

CTableTypeInfo& Events() {
    // Dispatch only: without the dual flag there are no slots, so hasFunctionTable is false.
    static CTableTypeInfo info({DIID__Im2vFile3Events,
                                u"_Im2vFile3Events",
                                u"_IMm2vFile3Events Interface",
                                TKIND_DISPATCH,
                                TYPEFLAG_FDISPATCHABLE,
                                EventMembers(),
                                {},
                                false,
                                false});
    return info;
}

CTableTypeInfo& Class() {
    // A class has no members of its own. Both interfaces are defaults, one for each direction:
    // Reader is what the class implements, Events is the source it calls out on.
    static CTableTypeInfo info(
        {CLSID_Cm2vFile3,
         u"Cm2vFile3",
         u"m2vFile3 Class",
         TKIND_COCLASS,
         TYPEFLAG_FCANCREATE,
         {},
         {{TypeId::Reader, IMPLTYPEFLAG_FDEFAULT}, {TypeId::Events, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}},
         false,
         false});
    return info;
}

}  // namespace

const TypeLibraryInfo& LibraryInfo() {
    static const TypeLibraryInfo info{LIBID_QETm2vFile3Lib, u"QETm2vFile3", u"QETm2vFile3 1.0 Type Library", 1, 0};
    return info;
}

CTableTypeInfo* TypeInfoOf(TypeId type) {
    switch (type) {
        case TypeId::Template:
            return &Template();
        case TypeId::Reader:
            return &Reader();
        case TypeId::Events:
            return &Events();
        case TypeId::Class:
            return &Class();
    }
    // Reached only by a value cast from outside the enumeration, such as 5.
    return nullptr;
}

std::span<const TypeId> LibraryInterfaces() {
    // Static because the returned span does not own its elements. Class is left out, being no
    // interface.
    static constexpr std::array<TypeId, 3> kInterfaces = {TypeId::Template, TypeId::Reader, TypeId::Events};
    return kInterfaces;
}

}  // namespace QETReader
