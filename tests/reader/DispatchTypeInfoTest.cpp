// Type information and class information of the reader, and the interfaces
// that QueryInterface answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QETm2vFile3/TypeInfo.h"
#include "reader/MemberTable.h"
#include "tests/reader/DispatchTestSupport.h"
#include "tests/reader/ReaderTestSupport.h"

namespace {

using reader_test::NewReader;

struct Doc {
    std::u16string name;
    // Keeps a null help string apart from an empty one, since doc is empty in both cases.
    bool hasDoc = false;
    std::u16string doc;
};

// Reads the texts of one member, or of the type itself when id is MEMBERID_NIL. The strings are
// copied by their stored length and freed here, so the caller gets plain values. It also checks
// that no help file or help context is given.
Doc Document(ITypeInfo* t, MEMBERID id) {
    BSTR name = nullptr, doc = nullptr, file = nullptr;
    // Any value but 0 would do: the check for 0 below then proves that the call wrote it.
    DWORD context = 7;
    Doc d;
    EXPECT_EQ(t->GetDocumentation(id, &name, &doc, &context, &file), S_OK);
    if (name) d.name.assign(name, SysStringLen(name));
    d.hasDoc = doc != nullptr;
    if (doc) d.doc.assign(doc, SysStringLen(doc));
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(context, 0u);
    SysFreeString(name);
    SysFreeString(doc);
    return d;
}

// Fetches the one type description the reader offers, at index 0. Some tests pass a temporary
// reader, so the description has to stay usable after that reference to the reader is gone.
ComPtr<ITypeInfo> ReaderTypeInfo(const ComPtr<Im2vFile3>& r) {
    UINT count = 0;
    EXPECT_EQ(r->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    ComPtr<ITypeInfo> info;
    EXPECT_EQ(r->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.put()), S_OK);
    return info;
}

TEST(DispatchTypeInfo, DescribesIm2vFile3WithEveryMember) {
    ComPtr<Im2vFile3> r = NewReader();
    ComPtr<ITypeInfo> info = ReaderTypeInfo(r);
    ASSERT_TRUE(info);
    // A pointer that is never followed; it shows that the failed call sets its output to null.
    ITypeInfo* none = reinterpret_cast<ITypeInfo*>(1);
    EXPECT_EQ(r->GetTypeInfo(1, 0, &none), DISP_E_BADINDEX);
    EXPECT_EQ(none, nullptr);

    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->guid, IID_Im2vFile3);
    EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
    EXPECT_EQ(attr->cFuncs, 62);
    EXPECT_EQ(attr->cImplTypes, 1);
    EXPECT_NE(attr->wTypeFlags & TYPEFLAG_FDUAL, 0);
    EXPECT_NE(attr->wTypeFlags & TYPEFLAG_FOLEAUTOMATION, 0);
    // The 62 members come after seven inherited slots, three of IUnknown and four of IDispatch.
    // With 8-byte pointers that makes 69 * 8 = 552 bytes.
    EXPECT_EQ(attr->cbSizeVft, (7 + 62) * sizeof(void*));
    // The structure belongs to the type information and must go back to the same object, after
    // which attr may not be read.
    info->ReleaseTypeAttr(attr);

    Doc d = Document(info.get(), MEMBERID_NIL);
    EXPECT_EQ(d.name, u"Im2vFile3");
    EXPECT_EQ(d.doc, u"Im2vFile3 Interface");

    // The member table is the reference, and its order matters: entry i has to be function i of
    // the type information and also slot 7 + i of the function table.
    auto members = QETReader::ReaderMembers();
    for (UINT i = 0; i < 62; ++i) {
        FUNCDESC* f = nullptr;
        ASSERT_EQ(info->GetFuncDesc(i, &f), S_OK);
        const QETReader::MemberEntry& m = members[i];
        SCOPED_TRACE(std::string(m.name.begin(), m.name.end()));
        EXPECT_EQ(f->memid, m.id);
        EXPECT_EQ(f->invkind, static_cast<INVOKEKIND>(m.kind));
        EXPECT_EQ(f->cParams, static_cast<SHORT>(m.params.size()));
        // An offset in bytes, not a slot number: with 8-byte pointers member 0 lies at 56 and
        // member 61 at 544.
        EXPECT_EQ(f->oVft, static_cast<SHORT>((7 + i) * sizeof(void*)));
        // The function itself returns an HRESULT; the value a caller sees as the result is the
        // parameter marked as retval below.
        EXPECT_EQ(f->elemdescFunc.tdesc.vt, VT_HRESULT);
        for (SHORT k = 0; k < f->cParams; ++k) {
            const ELEMDESC& e = f->lprgelemdescParam[k];
            if (m.params[k].direction == QETReader::ParamDirection::In) {
                EXPECT_EQ(e.tdesc.vt, m.params[k].type);
                EXPECT_EQ(e.paramdesc.wParamFlags, PARAMFLAG_FIN);
            } else {
                // A result is described as a pointer to its type, so the type to compare is one
                // level down. The check has to stop the test here, because lptdesc has meaning
                // only for a pointer type.
                ASSERT_EQ(e.tdesc.vt, VT_PTR);
                EXPECT_EQ(e.tdesc.lptdesc->vt, m.params[k].type);
                EXPECT_EQ(e.paramdesc.wParamFlags, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL);
            }
        }
        info->ReleaseFuncDesc(f);
    }
    FUNCDESC* past = nullptr;
    // Valid indexes run from 0 to 61, so 62 is the first one past the end.
    EXPECT_EQ(info->GetFuncDesc(62, &past), TYPE_E_ELEMENTNOTFOUND);
}

TEST(DispatchTypeInfo, NamesOfAMemberAndItsParameters) {
    ComPtr<ITypeInfo> info = ReaderTypeInfo(NewReader());
    BSTR names[4] = {};
    UINT count = 0;
    // The member's own name comes first, then its parameters in order, which makes three names for
    // this member with two parameters.
    ASSERT_EQ(info->GetNames(300039, names, 4, &count), S_OK);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(std::u16string(names[0]), u"availableVideoFormat");
    EXPECT_EQ(std::u16string(names[1]), u"Index");
    EXPECT_EQ(std::u16string(names[2]), u"pVal");
    for (UINT i = 0; i < count; ++i) SysFreeString(names[i]);
    // With room for one name the call still succeeds, and count tells how many were written rather
    // than how many exist. Each string written belongs to the caller.
    ASSERT_EQ(info->GetNames(300039, names, 1, &count), S_OK);
    EXPECT_EQ(count, 1u);
    SysFreeString(names[0]);
    EXPECT_EQ(info->GetNames(299999, names, 4, &count), TYPE_E_ELEMENTNOTFOUND);

    std::u16string name = u"videocurrenttime";
    LPOLESTR n[] = {name.data()};
    MEMBERID id = 0;
    EXPECT_EQ(info->GetIDsOfNames(n, 1, &id), S_OK);
    EXPECT_EQ(id, 300026);
}

TEST(DispatchTypeInfo, BaseInterfaceHasNoHelpString) {
    ComPtr<ITypeInfo> info = ReaderTypeInfo(NewReader());
    HREFTYPE ref = 0;
    // The handle has meaning only for the type information that gave it, so it is resolved through
    // the same info object.
    ASSERT_EQ(info->GetRefTypeOfImplType(0, &ref), S_OK);
    ComPtr<ITypeInfo> base;
    ASSERT_EQ(info->GetRefTypeInfo(ref, base.put()), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(base->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->guid, IID_IQETVideoFileTemplate);
    // One fewer than the 62 functions of Im2vFile3, which builds on this interface.
    EXPECT_EQ(attr->cFuncs, 61);
    base->ReleaseTypeAttr(attr);
    Doc d = Document(base.get(), MEMBERID_NIL);
    EXPECT_EQ(d.name, u"IQETVideoFileTemplate");
    // The help string must be null and not just empty, which the text alone could not show.
    EXPECT_FALSE(d.hasDoc);
    EXPECT_EQ(info->GetRefTypeOfImplType(1, &ref), TYPE_E_ELEMENTNOTFOUND);
}

TEST(DispatchTypeInfo, InvokeThroughTheTypeInfoCallsTheMember) {
    ComPtr<Im2vFile3> r = NewReader();
    ComPtr<ITypeInfo> info = ReaderTypeInfo(r);
    dispatch_test::Var mode = dispatch_test::Var::I4(4);
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS dp{&mode.v, &put, 1, 1};
    // This form takes the object to call as its first argument and has no interface id or locale.
    // The put still needs its value labelled DISPID_PROPERTYPUT.
    EXPECT_EQ(info->Invoke(r.get(), 300015, DISPATCH_PROPERTYPUT, &dp, nullptr, nullptr, nullptr), S_OK);
    LONG seekMode = 0;
    // Read through the function table, so the check does not lean on the dispatch path being
    // tested.
    EXPECT_EQ(r->get_SeekMode(&seekMode), S_OK);
    EXPECT_EQ(seekMode, 4);
}

TEST(DispatchClassInfo, ClassWithItsDefaultAndSourceInterfaces) {
    ComPtr<Im2vFile3> r = NewReader();
    ComPtr<IProvideClassInfo2> provide;
    ASSERT_EQ(r.As(IID_IProvideClassInfo2, &provide), S_OK);
    GUID source = GUID_NULL;
    EXPECT_EQ(provide->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source), S_OK);
    EXPECT_EQ(source, DIID__Im2vFile3Events);
    // The default source kind is the one accepted here; another number is refused as an argument,
    // not answered with an empty id.
    EXPECT_EQ(provide->GetGUID(2, &source), E_INVALIDARG);
    EXPECT_EQ(provide->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, nullptr), E_POINTER);

    ComPtr<ITypeInfo> cls;
    ASSERT_EQ(provide->GetClassInfo(cls.put()), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(cls->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->guid, CLSID_Cm2vFile3);
    EXPECT_EQ(attr->typekind, TKIND_COCLASS);
    EXPECT_NE(attr->wTypeFlags & TYPEFLAG_FCANCREATE, 0);
    // Stops the test on a mismatch, because the loop below reads exactly two interfaces.
    ASSERT_EQ(attr->cImplTypes, 2);
    cls->ReleaseTypeAttr(attr);
    EXPECT_EQ(Document(cls.get(), MEMBERID_NIL).doc, u"m2vFile3 Class");

    // The rows stand in the order of the class's interface indexes: first the interface the reader
    // implements, then the one it calls on its listeners. Both are defaults, each in its own
    // direction, and the source flag tells them apart.
    struct Expected {
        GUID guid;
        INT flags;
        const char16_t* doc;
    } expected[] = {
        {IID_Im2vFile3, IMPLTYPEFLAG_FDEFAULT, u"Im2vFile3 Interface"},
        {DIID__Im2vFile3Events, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE, u"_IMm2vFile3Events Interface"}};
    for (UINT i = 0; i < 2; ++i) {
        INT flags = 0;
        EXPECT_EQ(cls->GetImplTypeFlags(i, &flags), S_OK);
        EXPECT_EQ(flags, expected[i].flags);
        HREFTYPE ref = 0;
        ASSERT_EQ(cls->GetRefTypeOfImplType(i, &ref), S_OK);
        ComPtr<ITypeInfo> iface;
        ASSERT_EQ(cls->GetRefTypeInfo(ref, iface.put()), S_OK);
        ASSERT_EQ(iface->GetTypeAttr(&attr), S_OK);
        EXPECT_EQ(attr->guid, expected[i].guid);
        iface->ReleaseTypeAttr(attr);
        EXPECT_EQ(Document(iface.get(), MEMBERID_NIL).doc, expected[i].doc);
    }
}

TEST(DispatchClassInfo, EventMethodTakesCancelByReference) {
    ComPtr<Im2vFile3> r = NewReader();
    ComPtr<IProvideClassInfo2> provide;
    ASSERT_EQ(r.As(IID_IProvideClassInfo2, &provide), S_OK);
    ComPtr<ITypeInfo> cls;
    ASSERT_EQ(provide->GetClassInfo(cls.put()), S_OK);
    HREFTYPE ref = 0;
    // Index 1 is the source interface, as the previous test establishes.
    ASSERT_EQ(cls->GetRefTypeOfImplType(1, &ref), S_OK);
    ComPtr<ITypeInfo> events;
    ASSERT_EQ(cls->GetRefTypeInfo(ref, events.put()), S_OK);
    FUNCDESC* f = nullptr;
    ASSERT_EQ(events->GetFuncDesc(0, &f), S_OK);
    EXPECT_EQ(f->memid, 1);
    ASSERT_EQ(f->cParams, 3);
    EXPECT_EQ(f->lprgelemdescParam[0].tdesc.vt, VT_I4);
    EXPECT_EQ(f->lprgelemdescParam[1].tdesc.vt, VT_I4);
    ASSERT_EQ(f->lprgelemdescParam[2].tdesc.vt, VT_PTR);
    EXPECT_EQ(f->lprgelemdescParam[2].tdesc.lptdesc->vt, VT_I2);
    // The short is passed in both directions, so a listener can read it and change it. It carries
    // no retval flag, unlike the results of the reader's own members.
    EXPECT_EQ(f->lprgelemdescParam[2].paramdesc.wParamFlags, PARAMFLAG_FIN | PARAMFLAG_FOUT);
    events->ReleaseFuncDesc(f);
    EXPECT_EQ(Document(events.get(), 1).name, u"ProcessVideoFile");
}

TEST(DispatchQueryInterface, AnswersTheListedInterfacesButNotSupportErrorInfo) {
    ComPtr<Im2vFile3> r = NewReader();
    for (const IID& iid : {IID_IUnknown, IID_Im2vFile3, IID_IQETVideoFileTemplate, IID_IDispatch,
                           IID_IConnectionPointContainer, IID_IProvideClassInfo2, IID_IProvideClassInfo}) {
        ComPtr<IUnknown> p;
        EXPECT_EQ(r->QueryInterface(iid, p.put_void()), S_OK);
        EXPECT_TRUE(p);
    }
    // The three automation interfaces are the object's main function table.
    ComPtr<IUnknown> a, b;
    ASSERT_EQ(r->QueryInterface(IID_IDispatch, a.put_void()), S_OK);
    ASSERT_EQ(r->QueryInterface(IID_IQETVideoFileTemplate, b.put_void()), S_OK);
    // Equal addresses show that the object itself answers, not a helper object with its own table,
    // so a pointer to any of these interfaces leads to the same functions.
    EXPECT_EQ(a.get(), static_cast<IUnknown*>(r.get()));
    EXPECT_EQ(b.get(), static_cast<IUnknown*>(r.get()));
    // The reader calls the events interface on its listeners and does not implement it, and type
    // information is a separate object reached through GetTypeInfo. Both must therefore be refused
    // here.
    for (const IID& iid : {IID_ISupportErrorInfo, IID_IClassFactory, IID_ITypeInfo, DIID__Im2vFile3Events}) {
        // Starts as a non-null value that is never followed, to prove that a refused query clears
        // the output.
        void* p = reinterpret_cast<void*>(1);
        EXPECT_EQ(r->QueryInterface(iid, &p), E_NOINTERFACE);
        EXPECT_EQ(p, nullptr);
    }
}

}  // namespace
