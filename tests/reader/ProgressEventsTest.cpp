/*
 * Checks how a reader passes progress events to its listeners through COM connection points. A
 * test takes the event point from a reader and registers sinks with Advise, which returns the
 * cookie that Unadvise later needs. The event is then fired directly on the reader object, with no
 * file open, and the sinks' records are examined. Sinks are called in list order and share one
 * cancel flag owned by the caller, so what one writes the next one sees. Reference counts are
 * compared along the way to show when the point holds a sink and when it has let go.
 */
#include <gtest/gtest.h>

#include "tests/reader/ReaderTestSupport.h"

namespace {

using namespace reader_test;

TEST(ConnectionPoints, ContainerOffersTheEventAndPropertyNotifyPoints) {
    ComPtr<Im2vFile3> r = NewReader();
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(r.As(IID_IConnectionPointContainer, &container), S_OK);
    for (const IID& iid : {DIID__Im2vFile3Events, IID_IPropertyNotifySink}) {
        ComPtr<IConnectionPoint> point;
        ASSERT_EQ(container->FindConnectionPoint(iid, point.put()), S_OK);
        IID got{};
        EXPECT_EQ(point->GetConnectionInterface(&got), S_OK);
        EXPECT_EQ(got, iid);
        ComPtr<IConnectionPointContainer> back;
        ASSERT_EQ(point->GetConnectionPointContainer(back.put()), S_OK);
        // Going from the container to a point and back must give the very same interface pointer.
        EXPECT_EQ(back.get(), container.get());
    }
    // The invalid start value shows that a failed lookup sets the out pointer to null.
    IConnectionPoint* none = reinterpret_cast<IConnectionPoint*>(1);
    EXPECT_EQ(container->FindConnectionPoint(IID_IDispatch, &none), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(container->FindConnectionPoint(IID_IDispatch, nullptr), E_POINTER);

    ComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(container->EnumConnectionPoints(points.put()), S_OK);
    IConnectionPoint* got[3] = {};
    ULONG fetched = 0;
    // Asking for three when there are two returns S_FALSE with the count set to 2. Only those two
    // slots hold references to release.
    EXPECT_EQ(points->Next(3, got, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    IID a{}, b{};
    got[0]->GetConnectionInterface(&a);
    got[1]->GetConnectionInterface(&b);
    // The order is fixed, property notify first and events second; the Skip(1) below relies on it
    // to land on the events point.
    EXPECT_TRUE((a == IID_IPropertyNotifySink && b == DIID__Im2vFile3Events));
    got[0]->Release();
    got[1]->Release();
    EXPECT_EQ(points->Reset(), S_OK);
    EXPECT_EQ(points->Skip(1), S_OK);
    // A clone takes over the current position, so after one skipped item its first Next gives the
    // second point.
    ComPtr<IEnumConnectionPoints> clone;
    ASSERT_EQ(points->Clone(clone.put()), S_OK);
    // The fetched count may be null here because exactly one item is asked for.
    EXPECT_EQ(clone->Next(1, got, nullptr), S_OK);
    got[0]->GetConnectionInterface(&a);
    EXPECT_EQ(a, DIID__Im2vFile3Events);
    got[0]->Release();
    // One item skipped and one read leave the clone at the end, so it cannot skip five more.
    EXPECT_EQ(clone->Skip(5), S_FALSE);
}

TEST(ConnectionPoints, PointHoldsTheReaderAlive) {
    ComPtr<IConnectionPoint> point;
    {
        ComPtr<Im2vFile3> r = NewReader();
        // The local reader pointer is released at the end of this block, leaving the point as the
        // only thing the test still holds.
        point = EventsPoint(r);
    }
    // The reader lives on through the point's reference.
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(point->GetConnectionPointContainer(container.put()), S_OK);
    ComPtr<Im2vFile3> again;
    ASSERT_EQ(container.As(IID_Im2vFile3, &again), S_OK);
    LONG status = -1;
    EXPECT_EQ(again->get_Status(&status), S_OK);
}

TEST(ConnectionPoints, AdviseHoldsAReferenceAndReusesFreedPlaces) {
    DispatchSink s1, s2, s3;
    ComPtr<Im2vFile3> r = NewReader();
    ComPtr<IConnectionPoint> point = EventsPoint(r);
    DWORD c1 = 0, c2 = 0, c3 = 0;
    ASSERT_EQ(point->Advise(&s1, &c1), S_OK);
    ASSERT_EQ(point->Advise(&s2, &c2), S_OK);
    EXPECT_NE(c1, 0u);
    EXPECT_NE(c1, c2);
    // One reference is the sink's own, the other is held by the connection point until Unadvise.
    EXPECT_EQ(s1.References(), 2u);

    EXPECT_EQ(point->Unadvise(c1), S_OK);
    EXPECT_EQ(s1.References(), 1u);
    // A cookie works once: using it again, or passing zero or an unknown number, is refused
    // without touching the other connections.
    EXPECT_EQ(point->Unadvise(c1), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(point->Unadvise(0), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(point->Unadvise(999), CONNECT_E_NOCONNECTION);

    // Cookies are unique only among current connections. One kept after Unadvise may later name a
    // different sink, as c1 now names s3.
    ASSERT_EQ(point->Advise(&s3, &c3), S_OK);
    EXPECT_EQ(c3, c1);  // the freed first place

    // Firing goes in list order: s3 (first place), then s2.
    std::vector<int> order;
    s2.onCall = [&](InvokeRecord&, EXCEPINFO*) {
        order.push_back(2);
        return S_OK;
    };
    s3.onCall = [&](InvokeRecord&, EXCEPINFO*) {
        order.push_back(3);
        return S_OK;
    };
    SHORT cancel = 0;
    EXPECT_EQ(Object(r)->FireProcessVideoFile(1, 0, &cancel), S_OK);
    EXPECT_EQ(order, (std::vector<int>{3, 2}));
    // A sink that was removed before the firing gets no call.
    EXPECT_TRUE(s1.calls.empty());
}

TEST(ConnectionPoints, RefusesSinksWithoutTheEventInterface) {
    CountedUnknown notASink;
    DispatchSink sink;
    ComPtr<Im2vFile3> r = NewReader();
    ComPtr<IConnectionPoint> point = EventsPoint(r);
    // Starts non-zero so that the refusal can be seen to clear it.
    DWORD cookie = 77;
    EXPECT_EQ(point->Advise(&notASink, &cookie), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(cookie, 0u);
    // Asking the object for the event interface must leave no reference behind when the answer is
    // no.
    EXPECT_EQ(notASink.References(), 1u);
    EXPECT_EQ(point->Advise(nullptr, &cookie), E_POINTER);
    // Without a place for the cookie the caller could never disconnect, so the sink is refused
    // and, as the next check shows, not held.
    EXPECT_EQ(point->Advise(&sink, nullptr), E_POINTER);
    EXPECT_EQ(sink.References(), 1u);

    // The property-notify point wants IPropertyNotifySink, which an event sink is not.
    ComPtr<IConnectionPointContainer> container;
    r.As(IID_IConnectionPointContainer, &container);
    ComPtr<IConnectionPoint> notify;
    ASSERT_EQ(container->FindConnectionPoint(IID_IPropertyNotifySink, notify.put()), S_OK);
    EXPECT_EQ(notify->Advise(&sink, &cookie), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(sink.References(), 1u);
}

TEST(ProcessVideoFile, InvokesWithTheAutomationArguments) {
    DispatchSink sink;
    ComPtr<Im2vFile3> r = NewReader();
    DWORD cookie = 0;
    ASSERT_EQ(EventsPoint(r)->Advise(&sink, &cookie), S_OK);
    SHORT cancel = 0;
    EXPECT_EQ(Object(r)->FireProcessVideoFile(1, 55, &cancel), S_OK);
    ASSERT_EQ(sink.calls.size(), 1u);
    const InvokeRecord& c = sink.calls[0];
    EXPECT_EQ(c.dispId, 1);
    EXPECT_EQ(c.iid, GUID_NULL);
    EXPECT_EQ(c.lcid, 1024u);
    EXPECT_EQ(c.flags, DISPATCH_METHOD);
    EXPECT_EQ(c.cArgs, 3u);
    EXPECT_EQ(c.cNamedArgs, 0u);
    // Automation passes arguments last to first, so index 0 is the cancel flag, the last parameter
    // of the event, and the two integers follow.
    EXPECT_EQ(c.vt[0], VT_BYREF | VT_I2);
    EXPECT_EQ(c.vt[1], VT_I4);
    EXPECT_EQ(c.vt[2], VT_I4);
    EXPECT_EQ(c.cancel, &cancel);  // by reference to the caller's flag
    EXPECT_EQ(c.percent, 55);
    EXPECT_EQ(c.id, 1);
    EXPECT_TRUE(c.hadResult);
    EXPECT_TRUE(c.hadExcepInfo);
}

TEST(ProcessVideoFile, LaterSinksSeeTheCancelFlagEarlierOnesWrote) {
    DispatchSink first;
    // A sink of another kind between two dispatch sinks, to show that the flag passes through both
    // kinds.
    PlainSink second;
    DispatchSink third;
    ComPtr<Im2vFile3> r = NewReader();
    first.onCall = [](InvokeRecord& rec, EXCEPINFO*) {
        *rec.cancel = -1;
        return S_OK;
    };
    // One variable serves all three cookies, since this test never disconnects a sink.
    DWORD c = 0;
    ComPtr<IConnectionPoint> point = EventsPoint(r);
    ASSERT_EQ(point->Advise(&first, &c), S_OK);
    ASSERT_EQ(point->Advise(&second, &c), S_OK);
    ASSERT_EQ(point->Advise(&third, &c), S_OK);
    SHORT cancel = 0;
    EXPECT_EQ(Object(r)->FireProcessVideoFile(1, 20, &cancel), S_OK);
    EXPECT_EQ(cancel, -1);
    ASSERT_EQ(second.calls.size(), 1u);
    EXPECT_EQ(second.calls[0].cancelSeen, -1);
    EXPECT_EQ(second.calls[0].percent, 20);
    EXPECT_EQ(second.calls[0].id, 1);
    // Setting the flag does not end the round: the sinks after the one that cancelled are still
    // called.
    ASSERT_EQ(third.calls.size(), 1u);
    EXPECT_EQ(third.calls[0].cancelSeen, -1);
}

TEST(ProcessVideoFile, AFailingSinkDoesNotStopTheOthersAndLeavesItsException) {
    DispatchSink failing, after;
    ComPtr<Im2vFile3> r = NewReader();
    const HRESULT kSinkFailure = DISP_E_EXCEPTION;
    failing.onCall = [&](InvokeRecord&, EXCEPINFO* ex) {
        // Under the Invoke contract the caller frees these strings, so the sink allocates them and
        // lets go.
        ex->bstrSource = SysAllocString(u"HostApp.Sink");
        ex->bstrDescription = SysAllocString(u"sink broke");
        ex->bstrHelpFile = SysAllocString(u"host.hlp");
        ex->dwHelpContext = 17;
        ex->scode = E_FAIL;
        return kSinkFailure;
    };
    DWORD c = 0;
    ComPtr<IConnectionPoint> point = EventsPoint(r);
    ASSERT_EQ(point->Advise(&failing, &c), S_OK);
    ASSERT_EQ(point->Advise(&after, &c), S_OK);
    // Clears any error left on the thread, so the one taken below must come from this firing.
    ClearError();
    SHORT cancel = 0;
    // The sink's failure code is returned even though the sink called after it succeeded.
    EXPECT_EQ(Object(r)->FireProcessVideoFile(1, 90, &cancel), kSinkFailure);
    EXPECT_EQ(after.calls.size(), 1u);
    EXPECT_EQ(cancel, 0);
    TakenError e = TakeError();
    ASSERT_TRUE(e.present);
    EXPECT_EQ(e.guid, IID_IDispatch);
    EXPECT_EQ(e.source, u"HostApp.Sink");
    EXPECT_EQ(e.description, u"sink broke");
    EXPECT_EQ(e.helpFile, u"host.hlp");
    EXPECT_EQ(e.helpContext, 17u);
}

TEST(ProcessVideoFile, NoSinksCallsNothing) {
    ComPtr<Im2vFile3> r = NewReader();
    SHORT cancel = 0;
    EXPECT_EQ(Object(r)->FireProcessVideoFile(1, 0, &cancel), S_OK);
    EXPECT_EQ(cancel, 0);
}

TEST(ProcessVideoFile, ASinkMayUnadviseItselfWhileCalled) {
    DispatchSink leaving, staying;
    ComPtr<Im2vFile3> r = NewReader();
    ComPtr<IConnectionPoint> point = EventsPoint(r);
    DWORD leavingCookie = 0, c = 0;
    // The cookie is captured by reference because Advise fills it in only on the next line. The
    // sink then disconnects itself while the firing is still under way, and the firing must still
    // reach the sink after it.
    leaving.onCall = [&](InvokeRecord&, EXCEPINFO*) { return point->Unadvise(leavingCookie); };
    ASSERT_EQ(point->Advise(&leaving, &leavingCookie), S_OK);
    ASSERT_EQ(point->Advise(&staying, &c), S_OK);
    SHORT cancel = 0;
    EXPECT_EQ(Object(r)->FireProcessVideoFile(1, 0, &cancel), S_OK);
    EXPECT_EQ(Object(r)->FireProcessVideoFile(1, 20, &cancel), S_OK);
    // Two firings give the leaving sink one call and the staying one two, and the point's
    // reference to the leaving sink is gone.
    EXPECT_EQ(leaving.calls.size(), 1u);
    EXPECT_EQ(staying.calls.size(), 2u);
    EXPECT_EQ(leaving.References(), 1u);
}

}  // namespace
