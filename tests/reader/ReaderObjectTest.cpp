/*
 * Checks a reader object purely through its COM surface: initial state, interface identity,
 * reference counts, event sinks, aggregation and creation errors. Most tests take a reader from
 * NewReader, whose ComPtr releases it at scope end, while the lifetime tests call
 * Cm2vFile3::CreateInstance directly and hold raw pointers so that each count can be checked.
 * QETReader::ModuleLockCount acts as the leak detector: a test reads it before creating anything
 * and expects the same value once the object is gone.
 */
#include <gtest/gtest.h>

#include "reader/Module.h"
#include "tests/reader/ReaderTestSupport.h"

namespace {

using namespace reader_test;

TEST(ReaderObject, NewObjectIsClosedWithAZeroTimeline) {
    ComPtr<Im2vFile3> r = NewReader();
    ASSERT_TRUE(r);
    // The out values start at -1 so that a getter returning S_OK without writing anything fails
    // the comparisons with zero.
    LONG status = -1;
    DOUBLE duration = -1, current = -1;
    EXPECT_EQ(r->get_Status(&status), S_OK);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(r->get_videoDuration(&duration), S_OK);
    EXPECT_EQ(duration, 0.0);
    EXPECT_EQ(r->get_videoCurrentTime(&current), S_OK);
    EXPECT_EQ(current, 0.0);
    EXPECT_EQ(r->get_Status(nullptr), E_POINTER);
}

TEST(ReaderObject, CloseFileOnAClosedObjectChangesNothing) {
    ComPtr<Im2vFile3> r = NewReader();
    // Both setters must succeed with no file open, so the modes read back below were stored on a
    // closed object and then went through two CloseFile calls.
    ASSERT_EQ(r->put_SeekMode(3), S_OK);
    ASSERT_EQ(r->put_CompressedVideo(VARIANT_TRUE), S_OK);
    EXPECT_EQ(r->CloseFile(), S_OK);
    EXPECT_EQ(r->CloseFile(), S_OK);
    LONG status = -1, mode = -1;
    VARIANT_BOOL compressed = 0;
    r->get_Status(&status);
    r->get_SeekMode(&mode);
    r->get_CompressedVideo(&compressed);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(mode, 3);  // modes survive CloseFile
    EXPECT_EQ(compressed, VARIANT_TRUE);
}

TEST(ReaderObject, AnswersExactlyItsInterfaces) {
    ComPtr<Im2vFile3> r = NewReader();
    ComPtr<IUnknown> identity;
    // COM demands the same IUnknown pointer from every interface of one object, so this pointer is
    // the reference for the comparisons below.
    ASSERT_EQ(r.As(IID_IUnknown, &identity), S_OK);

    // Same function table for the three automation interfaces.
    for (const IID& iid : {IID_Im2vFile3, IID_IQETVideoFileTemplate, IID_IDispatch}) {
        ComPtr<IUnknown> p;
        ASSERT_EQ(r.As(iid, &p), S_OK);
        EXPECT_EQ(static_cast<void*>(p.get()), static_cast<void*>(r.get()));
    }
    const IID answered[] = {IID_IConnectionPointContainer, IID_IProvideClassInfo2, IID_IProvideClassInfo,
                            IID_IQETm2vIndexInspect};
    for (const IID& iid : answered) {
        ComPtr<IUnknown> p;
        ASSERT_EQ(r.As(iid, &p), S_OK);
        ComPtr<IUnknown> back;
        ASSERT_EQ(p.As(IID_IUnknown, &back), S_OK);
        EXPECT_EQ(back.get(), identity.get());  // one COM identity
    }
    const IID refused[] = {IID_ISupportErrorInfo, IID_IClassFactory, IID_IConnectionPoint, IID_IPropertyNotifySink,
                           DIID__Im2vFile3Events, IID_IErrorInfo,    IID_IStreamParser};
    for (const IID& iid : refused) {
        // Starting from a non-null value proves that a refused query clears the out pointer, so a
        // caller never holds a stale one.
        void* p = reinterpret_cast<void*>(1);
        EXPECT_EQ(r->QueryInterface(iid, &p), E_NOINTERFACE);
        EXPECT_EQ(p, nullptr);
    }
    EXPECT_EQ(r->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
}

TEST(ReaderObject, ReferenceCountEndsTheObjectOnce) {
    const LONG before = QETReader::ModuleLockCount();
    Im2vFile3* raw = nullptr;
    // CreateInstance hands over one reference. AddRef therefore gives 2, and the two releases give
    // 1 and then 0, where the object must end and give back its module lock.
    ASSERT_EQ(Cm2vFile3::CreateInstance(nullptr, IID_Im2vFile3, reinterpret_cast<void**>(&raw)), S_OK);
    EXPECT_EQ(QETReader::ModuleLockCount(), before + 1);
    EXPECT_EQ(raw->AddRef(), 2u);
    EXPECT_EQ(raw->Release(), 1u);
    EXPECT_EQ(raw->Release(), 0u);
    EXPECT_EQ(QETReader::ModuleLockCount(), before);
}

TEST(ReaderObject, ReleasesSinksStillAdvisedWhenDestroyed) {
    // The sinks stand outside the inner scope because the reader calls Release on them as it is
    // destroyed. Each starts with one reference of its own, and Advise adds the second.
    DispatchSink dispatchSink;
    PlainSink plainSink;
    {
        ComPtr<Im2vFile3> r = NewReader();
        ComPtr<IConnectionPoint> point = EventsPoint(r);
        DWORD c1 = 0, c2 = 0;
        ASSERT_EQ(point->Advise(&dispatchSink, &c1), S_OK);
        ASSERT_EQ(point->Advise(&plainSink, &c2), S_OK);
        EXPECT_EQ(dispatchSink.References(), 2u);
        EXPECT_EQ(plainSink.References(), 2u);
    }
    // Unadvise was never called, so the drop from 2 to 1 can only come from the reader's own
    // cleanup.
    EXPECT_EQ(dispatchSink.References(), 1u);
    EXPECT_EQ(plainSink.References(), 1u);
}

// The outer object of an aggregate: counts references given to it through
// the inner object's interfaces.
struct Outer final : StackComObject<IUnknown> {
    // Receives the inner object's own unknown, a raw pointer whose single reference the test must
    // release itself.
    IUnknown* inner = nullptr;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        // Only IUnknown is answered here, which makes the outer the identity of the whole
        // aggregate. Other interfaces go to the inner object, so inner must be set before they are
        // asked for.
        return riid == IID_IUnknown ? StackComObject::QueryInterface(riid, ppv) : inner->QueryInterface(riid, ppv);
    }
};

TEST(ReaderObject, AggregatedObjectDelegatesToItsOuter) {
    const LONG before = QETReader::ModuleLockCount();
    Outer outer;
    ASSERT_EQ(Cm2vFile3::CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&outer.inner)), S_OK);
    ASSERT_NE(outer.inner, nullptr);
    EXPECT_EQ(outer.References(), 1u);  // creation does not count on the outer
    EXPECT_EQ(QETReader::ModuleLockCount(), before + 1);

    Im2vFile3* reader = nullptr;
    ASSERT_EQ(outer.inner->QueryInterface(IID_Im2vFile3, reinterpret_cast<void**>(&reader)), S_OK);
    EXPECT_EQ(outer.References(), 2u);  // the interface's AddRef went to the outer
    // The interface's IUnknown is the outer's.
    IUnknown* viaReader = nullptr;
    ASSERT_EQ(reader->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&viaReader)), S_OK);
    EXPECT_EQ(viaReader, &outer);
    viaReader->Release();
    LONG status = -1;
    EXPECT_EQ(reader->get_Status(&status), S_OK);
    EXPECT_EQ(status, 0);
    // This gives back the reference counted on the outer, and has to happen before the inner
    // object is released, because reader points into it.
    reader->Release();
    EXPECT_EQ(outer.References(), 1u);

    // The inner unknown answers itself for IUnknown.
    IUnknown* innerAgain = nullptr;
    ASSERT_EQ(outer.inner->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&innerAgain)), S_OK);
    EXPECT_EQ(innerAgain, outer.inner);
    innerAgain->Release();

    // The inner unknown keeps its own count, separate from the outer's, so this release ends the
    // reader while the outer still lives.
    EXPECT_EQ(outer.inner->Release(), 0u);
    EXPECT_EQ(QETReader::ModuleLockCount(), before);
}

TEST(ReaderObject, CreationRules) {
    const LONG before = QETReader::ModuleLockCount();
    Outer outer;
    void* p = reinterpret_cast<void*>(1);
    // An aggregated object may only be asked for IUnknown at creation, since the outer needs the
    // inner's own unknown to control its lifetime.
    EXPECT_EQ(Cm2vFile3::CreateInstance(&outer, IID_Im2vFile3, &p), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(Cm2vFile3::CreateInstance(nullptr, IID_Im2vFile3, nullptr), E_POINTER);
    p = reinterpret_cast<void*>(1);
    EXPECT_EQ(Cm2vFile3::CreateInstance(nullptr, IID_ISupportErrorInfo, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    // No object was left behind by any of them.
    EXPECT_EQ(QETReader::ModuleLockCount(), before);
    EXPECT_EQ(outer.References(), 1u);
}

}  // namespace
