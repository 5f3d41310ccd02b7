/*
 * Opens files through OpenFile with event sinks advised and checks what the host sees: the percent
 * sequence, the result and error text, and where the index came from. An opening reports 0, then
 * polling percents while a scan runs, then 90 once the index is complete and 100 at the end; a
 * sink ends it by leaving a nonzero cancel flag. Expected durations and entries come from a
 * reference index built from the same file. Two tests also hold the status storage of the path
 * themselves, to read the shared record a reader leaves behind. The scan piece size is a
 * process-wide default that the base fixture restores.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "storage/CStatusStorage.h"
#include "tests/reader/OpenFileTestSupport.h"
#include "tests/support/ProcessThreads.h"

namespace {

using namespace open_test;
using reader_test::DispatchSink;
using reader_test::EventsPoint;
using reader_test::InvokeRecord;
using reader_test::NewReader;
using reader_test::PlainSink;
using reader_test::TakeError;

// One code for a cancel at 0, during polling or at 90; the tests tell these apart by the events
// seen and by what the reader still holds.
constexpr HRESULT kCancelled = MakeHResult(0x8004030Eu);
constexpr HRESULT kFileAccess = MakeHResult(0x80040303u);

std::vector<LONG> Percents(const PlainSink& sink) {
    std::vector<LONG> p;
    for (const auto& c : sink.calls) p.push_back(c.percent);
    return p;
}

QETStorage::StatusRecord ReadStatus(QETStorage::CStatusStorage& status) {
    // Reset first, because a failed check below is only recorded and the record is returned all
    // the same.
    QETStorage::StatusRecord record;
    QETStorage::CStatusStorage::ResetRecord(record);
    bool claim = false;
    EXPECT_TRUE(status.CheckAndClaim(&claim, &record));
    return record;
}

// A reader with a plain sink advised; the sink lives as long as the fixture.
struct WatchedReader {
    ComPtr<Im2vFile3> reader = NewReader();
    PlainSink sink;
    DWORD cookie = 0;
    // EXPECT rather than ASSERT, since a fatal assertion contains a return statement that a
    // constructor does not allow.
    WatchedReader() { EXPECT_EQ(EventsPoint(reader)->Advise(&sink, &cookie), S_OK); }
    // Members die in reverse order, so the sink goes before the reader. Unadvise has to happen
    // here, while the sink still exists, or the reader would keep a pointer to a dead object.
    ~WatchedReader() {
        reader->CloseFile();
        EventsPoint(reader)->Unadvise(cookie);
    }
};

// Polling events lie in 20..90, never fall, and the sequence ends with 90, 100.
void ExpectScannedEvents(const std::vector<LONG>& p) {
    // The shortest valid sequence is 0, 90, 100, an opening that never polled. The size check also
    // protects the p.size() - 2 index below; being fatal, it leaves this helper but not the
    // calling test.
    ASSERT_GE(p.size(), 3u);
    EXPECT_EQ(p.front(), 0);
    EXPECT_EQ(p[p.size() - 2], 90);
    EXPECT_EQ(p.back(), 100);
    // Looks only at the polling events between the first 0 and the closing 90, 100. For {0, 20,
    // 55, 90, 100} it visits 20 and 55; for {0, 90, 100} it visits nothing. Writing i + 2 < size
    // avoids an unsigned subtraction that would wrap on a short list.
    for (std::size_t i = 1; i + 2 < p.size(); ++i) {
        EXPECT_GE(p[i], 20);
        EXPECT_LE(p[i], 90);
        // The first polling event has only the opening 0 before it, and the lower bound of 20
        // already covers that.
        if (i > 1) {
            EXPECT_GE(p[i], p[i - 1]);
        }
    }
}

class OpenSequence : public OpenFileTest {};

TEST_F(OpenSequence, FreshFileIsScannedWithPollingEvents) {
    const std::string path = CopyOf("mpeg2_pal_open");
    // The piece size is rounded up, so six is the upper limit: a 100-byte file would give (100 +
    // 5) / 6 = 17 bytes a piece, five full ones and a rest of 15.
    UsePieces(path, 6);
    WatchedReader r;
    ASSERT_EQ(Open(r.reader, path), S_OK);
    const std::vector<LONG> p = Percents(r.sink);
    ExpectScannedEvents(p);
    EXPECT_GT(p.size(), 3u) << "a six-piece scan polls at least once";
    for (const auto& c : r.sink.calls) EXPECT_EQ(c.id, 1);
    EXPECT_EQ(StatusOf(r.reader), 1);
    EXPECT_EQ(IndexSourceOf(r.reader), QET_INDEX_SCANNED);
    const auto want = indexer_test::ReferenceIndex(path);
    EXPECT_EQ(DurationOf(r.reader), want.duration);
    EXPECT_EQ(EntryCountOf(r.reader), static_cast<LONG>(want.pts.Length()));
    // Starts at -1 so that 0.0 can only be a value the reader wrote.
    double current = -1;
    EXPECT_EQ(r.reader->get_videoCurrentTime(&current), S_OK);
    EXPECT_EQ(current, 0.0);
}

TEST_F(OpenSequence, IndexedFileOpensWithExactlyZeroNinetyHundredAndNoScan) {
    const std::string path = CopyOf("mpeg2_pal_open");
    // One decoder thread each, so that the count below sees only scan threads.
    WatchedReader first;
    ASSERT_EQ(SetInteger(first.reader, u"DecoderThreads", 1), S_OK);
    ASSERT_EQ(Open(first.reader, path), S_OK);
    // Counted when the first opening is over and its reader still open, so a thread that the
    // second opening leaves running raises the later count. The exact 0, 90, 100 below covers the
    // rest: a scan that was waited for could have shown polling events.
    const std::size_t threads = indexer_test::ThreadCount();
    WatchedReader second;
    ASSERT_EQ(SetInteger(second.reader, u"DecoderThreads", 1), S_OK);
    ASSERT_EQ(Open(second.reader, path), S_OK);
    EXPECT_EQ(Percents(second.sink), (std::vector<LONG>{0, 90, 100}));
    EXPECT_EQ(IndexSourceOf(second.reader), QET_INDEX_ATTACHED);
    EXPECT_EQ(DurationOf(second.reader), DurationOf(first.reader));
    EXPECT_EQ(EntryCountOf(second.reader), EntryCountOf(first.reader));
    EXPECT_LE(indexer_test::ThreadCount(), threads);
}

TEST_F(OpenSequence, TwoReadersAtOnceMakeOneScanAndTheOtherShowsItsProgress) {
    const std::string path = CopyOf("mpeg2_pal_open");
    // Enough pieces that the build is still going on when the second reader arrives, with percents
    // strictly between 20 and 90 left to show.
    UsePieces(path, 12);
    WatchedReader builder;
    std::atomic<bool> polling{false};
    // Runs on the builder's thread while the test thread watches the flag, hence the atomic. A
    // percent of 20 or more means polling has begun, so the build is already claimed and the
    // second reader has to wait for it instead of scanning.
    builder.sink.onCall = [&](SHORT*) {
        if (!builder.sink.calls.empty() && builder.sink.calls.back().percent >= 20) polling = true;
        return S_OK;
    };
    HRESULT builderResult = E_FAIL;
    std::thread t([&] { builderResult = Open(builder.reader, path); });
    while (!polling) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    WatchedReader waiter;
    const HRESULT waiterResult = Open(waiter.reader, path);
    // Joined before the first fatal assertion: returning with a joinable std::thread would end the
    // process. The join also makes builderResult, a plain variable written by the other thread,
    // ready to read.
    t.join();
    ASSERT_EQ(builderResult, S_OK);
    ASSERT_EQ(waiterResult, S_OK);
    EXPECT_EQ(IndexSourceOf(builder.reader), QET_INDEX_SCANNED);
    EXPECT_EQ(IndexSourceOf(waiter.reader), QET_INDEX_ATTACHED);
    const std::vector<LONG> p = Percents(waiter.sink);
    ExpectScannedEvents(p);
    // Leaves out the opening 0 and the final 90, 100. The bounds are strict because 20 and 90 are
    // the ends of the polling range and would not prove that the builder's progress came through.
    EXPECT_TRUE(std::any_of(p.begin() + 1, p.end() - 2, [](LONG v) { return v > 20 && v < 90; }))
        << "the builder's progress never showed";
    EXPECT_EQ(DurationOf(waiter.reader), DurationOf(builder.reader));
    EXPECT_EQ(EntryCountOf(waiter.reader), EntryCountOf(builder.reader));
}

TEST_F(OpenSequence, CancelDuringPollingAbandonsTheBuildAndTheNextOpeningScans) {
    const std::string path = CopyOf("mpeg2_pal_open");
    UsePieces(path, 20);
    // Made before the reader and kept to the end of the test, so the same shared record can be
    // read after the cancel and again after the second opening.
    QETStorage::CStatusStorage status(QETPlatform::Utf8ToUtf16(path),
                                      NM2VIndexer::IndexerNamesVariant(QETPlatform::Utf8ToUtf16(path)));
    // The baseline is taken before the reader exists; after the cancel the process has to be back
    // at this number.
    const std::size_t threads = indexer_test::ThreadCount();
    {
        WatchedReader r;
        r.sink.onCall = [&](SHORT* cancel) {
            // The sink has recorded the current event before onCall runs, so back() is the event
            // being answered. The 0 event passes and the first polling event cancels, which is why
            // exactly two events are expected.
            if (r.sink.calls.back().percent >= 20) *cancel = -1;
            return S_OK;
        };
        EXPECT_EQ(Open(r.reader, path), kCancelled);
        EXPECT_EQ(TakeError().description, u"File Open is cancelled");
        const std::vector<LONG> p = Percents(r.sink);
        ASSERT_EQ(p.size(), 2u);
        EXPECT_EQ(p[0], 0);
        EXPECT_LT(p[1], 90);
        EXPECT_EQ(StatusOf(r.reader), 0);
        EXPECT_EQ(IndexSourceOf(r.reader), QET_INDEX_NONE);
        EXPECT_EQ(EntryCountOf(r.reader), 0);
        EXPECT_EQ(qet_test::ThreadsOfThisProcessDownTo(threads), threads) << "the scan thread outlived the cancel";
        // Read while the cancelled reader is still alive, so the abandoned state comes from the
        // cancel itself and not from the reader's destruction.
        EXPECT_EQ(ReadStatus(status).status, QETStorage::StatusAbandoned);
    }
    // The small pieces were only needed to catch the scan midway; the second opening runs with the
    // normal size. An abandoned record must not block it: it scans afresh and leaves the same
    // record complete.
    NM2VIndexer::SetDefaultScanPieceSize(NM2VIndexer::kScanPieceSize);
    WatchedReader next;
    ASSERT_EQ(Open(next.reader, path), S_OK);
    EXPECT_EQ(IndexSourceOf(next.reader), QET_INDEX_SCANNED);
    EXPECT_EQ(ReadStatus(status).status, QETStorage::StatusComplete);
}

TEST_F(OpenSequence, CancelAtZeroFailsBeforeAnyIndexerExists) {
    const std::string path = CopyOf("mpeg1_cif");
    QETStorage::CStatusStorage status(QETPlatform::Utf8ToUtf16(path),
                                      NM2VIndexer::IndexerNamesVariant(QETPlatform::Utf8ToUtf16(path)));
    WatchedReader r;
    // Cancels without looking at the percent, so the very first event ends the opening. The value
    // -1 is VARIANT_TRUE.
    r.sink.onCall = [](SHORT* cancel) {
        *cancel = -1;
        return S_OK;
    };
    EXPECT_EQ(Open(r.reader, path), kCancelled);
    EXPECT_EQ(Percents(r.sink), (std::vector<LONG>{0}));
    EXPECT_EQ(StatusOf(r.reader), 0);
    EXPECT_EQ(IndexSourceOf(r.reader), QET_INDEX_NONE);
    // Nobody ever asked the shared record: no indexer was made.
    EXPECT_EQ(ReadStatus(status).status, QETStorage::StatusEmpty);
}

TEST_F(OpenSequence, CancelAtNinetyKeepsTheIndexerUntilClose) {
    const std::string path = CopyOf("mpeg1_cif");
    // A polling event may also say 90 (a finished scan); with the index
    // already published the only 90 is the one after the index is complete.
    WatchedReader first;
    ASSERT_EQ(Open(first.reader, path), S_OK);
    WatchedReader r;
    r.sink.onCall = [&](SHORT* cancel) {
        // Writes 1 where other tests write -1 or 5: a nonzero flag cancels, not just VARIANT_TRUE.
        if (r.sink.calls.back().percent == 90) *cancel = 1;
        return S_OK;
    };
    EXPECT_EQ(Open(r.reader, path), kCancelled);
    EXPECT_EQ(Percents(r.sink), (std::vector<LONG>{0, 90}));
    EXPECT_EQ(StatusOf(r.reader), 0);
    // Unlike a cancel during polling, which leaves no index source and no entries, this one comes
    // after the index is attached. The status is 0, yet the entries can be inspected until
    // CloseFile drops them.
    EXPECT_EQ(IndexSourceOf(r.reader), QET_INDEX_ATTACHED);
    EXPECT_GT(EntryCountOf(r.reader), 0);
    EXPECT_EQ(r.reader->CloseFile(), S_OK);
    EXPECT_EQ(EntryCountOf(r.reader), 0);
}

TEST_F(OpenSequence, TwoSinksOfEitherKindSeeEachOthersCancelFlag) {
    const std::string path = CopyOf("mpeg1_cif");
    // Sinks are called in the order they were advised, so both orders are run to cover a flag
    // passed from dispatch to plain and from plain to dispatch.
    for (bool dispatchFirst : {true, false}) {
        ComPtr<Im2vFile3> reader = NewReader();
        DispatchSink dispatch;
        PlainSink plain;
        // The first sink writes 5; the second sees it and leaves it.
        if (dispatchFirst) {
            dispatch.onCall = [](InvokeRecord& r, EXCEPINFO*) {
                *r.cancel = 5;
                return S_OK;
            };
        } else {
            plain.onCall = [](SHORT* cancel) {
                *cancel = 5;
                return S_OK;
            };
        }
        DWORD c1 = 0, c2 = 0;
        ComPtr<IConnectionPoint> point = EventsPoint(reader);
        if (dispatchFirst) {
            ASSERT_EQ(point->Advise(&dispatch, &c1), S_OK);
            ASSERT_EQ(point->Advise(&plain, &c2), S_OK);
        } else {
            ASSERT_EQ(point->Advise(&plain, &c1), S_OK);
            ASSERT_EQ(point->Advise(&dispatch, &c2), S_OK);
        }
        EXPECT_EQ(Open(reader, path), kCancelled);
        // The cancel takes effect only after the event has gone to both sinks: the second is still
        // called once, and no further event follows.
        ASSERT_EQ(dispatch.calls.size(), 1u);
        ASSERT_EQ(plain.calls.size(), 1u);
        EXPECT_EQ(dispatch.calls[0].percent, 0);
        if (dispatchFirst) {
            EXPECT_EQ(plain.calls[0].cancelSeen, 5);
        } else {
            EXPECT_EQ(dispatch.calls[0].cancelSeen, 5);
        }
        // Both sinks are declared after the reader and die before it, so they are disconnected
        // while they still exist.
        point->Unadvise(c1);
        point->Unadvise(c2);
    }
}

TEST_F(OpenSequence, UnreadableFileFailsWithFileAccessErrorInsteadOfPollingForEver) {
    const std::string missing = dir_ + "/missing.m2v";
    const std::string directory = dir_ + "/folder.m2v";
    std::filesystem::create_directory(directory);
    const std::string fifo = dir_ + "/fifo.m2v";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Nobody writes to the FIFO: it is refused, not waited on; a device likewise.
    for (const std::string& path : {missing, directory, fifo, std::string("/dev/null")}) {
        WatchedReader r;
        // Gives up after 50 polls so that a hang shows as a failure.
        r.sink.onCall = [&](SHORT* cancel) {
            // Giving up this way yields the cancelled code, so the comparison with the file access
            // error below fails instead of the test hanging.
            if (r.sink.calls.size() > 50) *cancel = -1;
            return S_OK;
        };
        EXPECT_EQ(Open(r.reader, path), kFileAccess) << path;
        EXPECT_EQ(TakeError().description, u"File access error.");
        EXPECT_EQ(StatusOf(r.reader), 0);
        EXPECT_EQ(IndexSourceOf(r.reader), QET_INDEX_NONE);
        const std::vector<LONG> p = Percents(r.sink);
        // An event of 90 would announce a complete index, which none of these paths can have.
        EXPECT_EQ(std::count(p.begin(), p.end(), 90), 0);
    }
}

TEST_F(OpenSequence, UnusableSharedStatusStillOpensWithAPrivateIndex) {
    const std::string path = CopyOf("mpeg2_pal_open");
    const std::string badRoot = dir_ + "/plain-file";
    qet_test::WriteFileBytes(badRoot, {0});
    // The scope root is now a regular file, so no shared object can be created beneath it. It is
    // set before the reader is made and after the stream copy. A privately built index still
    // reports itself as scanned.
    QETPlatform::UserScope::SetRootForTesting(badRoot);
    WatchedReader r;
    ASSERT_EQ(Open(r.reader, path), S_OK);
    EXPECT_EQ(IndexSourceOf(r.reader), QET_INDEX_SCANNED);
    EXPECT_EQ(DurationOf(r.reader), indexer_test::ReferenceIndex(path).duration);
}

TEST_F(OpenSequence, OpeningAnotherFileFirstClosesTheOpenOne) {
    const std::string a = CopyOf("mpeg2_pal_open", "a.m2v");
    const std::string b = CopyOf("mpeg1_ntsc", "b.m1v");
    WatchedReader r;
    ASSERT_EQ(Open(r.reader, a), S_OK);
    // No CloseFile in between: the second OpenFile has to drop the first index itself. Entries of
    // the first file left in place would show in the count, which is compared with the second
    // file's reference alone.
    ASSERT_EQ(Open(r.reader, b), S_OK);
    EXPECT_EQ(StatusOf(r.reader), 1);
    EXPECT_EQ(DurationOf(r.reader), indexer_test::ReferenceIndex(b).duration);
    EXPECT_EQ(EntryCountOf(r.reader), static_cast<LONG>(indexer_test::ReferenceIndex(b).pts.Length()));
}

TEST_F(OpenSequence, InspectionReportsTheEntriesAndSeekTableAsHeld) {
    const std::string path = CopyOf("mpeg2_ntsc");
    const auto want = indexer_test::ReferenceIndex(path);
    WatchedReader r;
    ASSERT_EQ(Open(r.reader, path), S_OK);
    ComPtr<IQETm2vIndexInspect> inspect = Inspect(r.reader);
    LONG count = 0, slots = 0;
    ASSERT_EQ(inspect->get_EntryCount(&count), S_OK);
    ASSERT_EQ(inspect->get_SeekTableLength(&slots), S_OK);
    // Fatal, because the loops below use these counts to index the reference arrays.
    ASSERT_EQ(count, static_cast<LONG>(want.pts.Length()));
    ASSERT_EQ(slots, static_cast<LONG>(want.seek.Length()));
    for (LONG i = 0; i < count; ++i) {
        LONGLONG offset = -1;
        DOUBLE pts = -1;
        ASSERT_EQ(inspect->GetEntry(i, &offset, &pts), S_OK);
        EXPECT_EQ(offset, want.offsets[static_cast<std::uint32_t>(i)]);
        EXPECT_EQ(pts, want.pts[static_cast<std::uint32_t>(i)]);
    }
    for (LONG i = 0; i < slots; ++i) {
        LONGLONG entry = -1;
        ASSERT_EQ(inspect->GetSeekTableEntry(i, &entry), S_OK);
        EXPECT_EQ(entry, want.seek[static_cast<std::uint32_t>(i)]);
    }
    LONGLONG offset;
    DOUBLE pts;
    // Valid indices run from 0 to count - 1, so count is the first one past the end; -1 checks
    // that the signed argument is not taken for a large unsigned one.
    EXPECT_EQ(inspect->GetEntry(count, &offset, &pts), E_INVALIDARG);
    EXPECT_EQ(inspect->GetEntry(-1, &offset, &pts), E_INVALIDARG);
    EXPECT_EQ(inspect->GetSeekTableEntry(slots, &offset), E_INVALIDARG);
    EXPECT_EQ(inspect->get_EntryCount(nullptr), E_POINTER);
    DOUBLE timeBase = -1;
    EXPECT_EQ(inspect->get_TimeBase(&timeBase), S_OK);
    // The time base is the PTS of the first entry, compared exactly like the entries above.
    EXPECT_EQ(timeBase, want.pts[0]);
}

}  // namespace
