// The index cache's entries on disk: what is stored comes back whole, a
// damaged or misplaced file is refused and removed, the bound evicts the
// least recently used entries, and concurrent writers never leave a torn one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "hostkit/CacheDirectory.h"
#include "hostkit/CacheEntryText.h"
#include "hostkit/IndexCache.h"
#include "tests/support/TestStreams.h"

namespace {

namespace fs = std::filesystem;
using QETHostKit::IndexCache;

// Sets the file's modification time to seconds after the epoch.
void SetAge(const std::string& path, time_t seconds) {
    // Access and modification time get the same value. A failed ASSERT here leaves only this
    // helper, so the calling test runs on with the file's old time.
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

class IndexCacheTest : public ::testing::Test {
protected:
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value. The default bound is 1 MiB, ample for the payload of about 100 kB used below.
    IndexCache Open(std::uint64_t maxBytes = std::uint64_t(1) << 20) {
        std::string why;
        const int fd = QETHostKit::OpenCacheDirectory(dir_, &why);
        EXPECT_GE(fd, 0) << why;
        return IndexCache(fd, maxBytes);
    }
    std::string EntryPath(const std::string& key) const { return dir_ + "/" + IndexCache::EntryName(key); }

    // gtest builds a new fixture object for each test, so this initialiser runs again every time.
    std::string dir_ = qet_test::TempDir() + "/cache";
};

TEST_F(IndexCacheTest, StoredPayloadComesBackUnderItsKeyOnly) {
    const IndexCache cache = Open();
    // The explicit length 14 keeps the embedded zero byte, at which a plain C string would end.
    // The whole payload is 100014 bytes.
    const std::string payload = std::string("<doc>\n\0binary\xff", 14) + std::string(100000, 'x');
    ASSERT_TRUE(cache.Store("key one", payload));
    EXPECT_EQ(cache.Load("key one"), payload);
    EXPECT_FALSE(cache.Load("key two"));
    // The name is a hash: nothing of the key shows in the directory.
    const std::string name = IndexCache::EntryName("key one");
    EXPECT_EQ(name.size(), 64u);
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(name, IndexCache::EntryName("key two"));
    struct stat st {};
    ASSERT_EQ(::stat(EntryPath("key one").c_str(), &st), 0);
    // The mask drops the file type bits, leaving the permissions: the owner alone may read and
    // write.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(dir_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(IndexCacheTest, StoreReplacesAndDropRemoves) {
    const IndexCache cache = Open();
    ASSERT_TRUE(cache.Store("k", "first"));
    ASSERT_TRUE(cache.Store("k", "second, longer"));
    EXPECT_EQ(cache.Load("k"), "second, longer");
    cache.Drop("k");
    EXPECT_FALSE(cache.Load("k"));
    EXPECT_FALSE(fs::exists(EntryPath("k")));
}

TEST_F(IndexCacheTest, DamagedOrMisplacedFilesAreRefusedAndRemoved) {
    const IndexCache cache = Open();
    const std::string path = EntryPath("k");
    // This is the text that Load must accept under this name. The last check of the test loads it,
    // which shows that the refusals before came from the damage and not from a wrong path.
    const std::string good = QETHostKit::CacheEntryText(IndexCache::EntryName("k"), "payload of k");
    // In the last text both the name and the length are right ("payload of k" is 12 bytes), so
    // neither of them can be the reason for the refusal.
    const std::vector<std::string> bad = {
        "",
        "garbage without a header line",
        good.substr(0, good.size() - 3),  // cut short
        good + "more",                    // grown
        // Another entry's file renamed to this name.
        QETHostKit::CacheEntryText(IndexCache::EntryName("other"), "payload of other"),
        "qetm2v-cache 2 " + IndexCache::EntryName("k") + " 12\npayload of k",
    };
    // Every round writes the file anew, because the refused load before it has removed it.
    for (const std::string& text : bad) {
        qet_test::WriteFileText(path, text);
        EXPECT_FALSE(cache.Load("k")) << text;
        EXPECT_FALSE(fs::exists(path)) << text;
    }
    qet_test::WriteFileText(path, good);
    EXPECT_EQ(cache.Load("k"), "payload of k");
}

TEST_F(IndexCacheTest, SymbolicLinkEntryIsNotFollowed) {
    const IndexCache cache = Open();
    const std::string elsewhere = qet_test::TempDir() + "/target";
    const std::string text = QETHostKit::CacheEntryText(IndexCache::EntryName("k"), "planted");
    qet_test::WriteFileText(elsewhere, text);
    // The target holds a valid entry for k, so only the link itself can make the load fail.
    ASSERT_EQ(::symlink(elsewhere.c_str(), EntryPath("k").c_str()), 0);
    EXPECT_FALSE(cache.Load("k"));
    // A store replaces the link itself, never writes through it.
    ASSERT_TRUE(cache.Store("k", "own"));
    EXPECT_EQ(qet_test::ReadFileText(elsewhere), text);
    EXPECT_FALSE(fs::is_symlink(EntryPath("k")));
    EXPECT_EQ(cache.Load("k"), "own");
}

TEST_F(IndexCacheTest, BoundEvictsLeastRecentlyUsed) {
    // Room for two entries of 400 bytes (header included), not three.
    const IndexCache cache = Open(1000);
    // Three payloads alone are 900 bytes and would fit in 1000; the header in each file is what
    // makes the third too many.
    const std::string payload(300, 'p');
    ASSERT_TRUE(cache.Store("a", payload));
    // Set times make the order certain even if stores fall within one clock step. When c is stored
    // with the current time, a (1000) is older than b (2000) and goes.
    SetAge(EntryPath("a"), 1000);
    ASSERT_TRUE(cache.Store("b", payload));
    SetAge(EntryPath("b"), 2000);
    ASSERT_TRUE(cache.Store("c", payload));
    EXPECT_FALSE(fs::exists(EntryPath("a")));
    EXPECT_TRUE(fs::exists(EntryPath("b")));
    EXPECT_TRUE(fs::exists(EntryPath("c")));
    // At 3000 c is newer than b at 2000, so without the Touch below b would be the one evicted.
    SetAge(EntryPath("c"), 3000);

    // A use makes b the most recent: c goes next.
    cache.Touch("b");
    ASSERT_TRUE(cache.Store("d", payload));
    EXPECT_TRUE(fs::exists(EntryPath("b")));
    EXPECT_FALSE(fs::exists(EntryPath("c")));
    EXPECT_TRUE(fs::exists(EntryPath("d")));

    // Larger than the whole bound: not stored, nothing evicted for it.
    EXPECT_FALSE(cache.Store("huge", std::string(2000, 'h')));
    EXPECT_FALSE(fs::exists(EntryPath("huge")));
    EXPECT_TRUE(fs::exists(EntryPath("b")));
}

TEST_F(IndexCacheTest, EvictionLeavesOtherFilesAndRemovesStaleTemporaries) {
    const IndexCache cache = Open(1000);
    fs::create_directories(dir_);
    // At 5000 bytes this file alone is over the bound of 1000. Were it counted, evicting entries
    // could never get below the bound and the new entry would not survive.
    qet_test::WriteFileText(dir_ + "/notes.txt", std::string(5000, 'n'));
    qet_test::WriteFileText(dir_ + "/.tmp-stale", "left by a writer that stopped");
    // Both temporaries have the same prefix; only the age tells them apart, as the fresh one keeps
    // its current time.
    SetAge(dir_ + "/.tmp-stale", 1000);
    qet_test::WriteFileText(dir_ + "/.tmp-fresh", "being written right now");
    // The store is the only cache call after the files were planted, so the clearing up is its
    // work.
    ASSERT_TRUE(cache.Store("a", "small"));
    EXPECT_TRUE(fs::exists(EntryPath("a")));
    EXPECT_TRUE(fs::exists(dir_ + "/notes.txt"));
    EXPECT_FALSE(fs::exists(dir_ + "/.tmp-stale"));
    EXPECT_TRUE(fs::exists(dir_ + "/.tmp-fresh"));
}

TEST_F(IndexCacheTest, ConcurrentWritersNeverLeaveATornEntry) {
    // 64 MiB is far above the six payloads of about 200 kB each, so eviction plays no part here.
    const IndexCache cache = Open(std::uint64_t(64) << 20);
    // Payloads of different lengths, each made of one letter: a torn file
    // would mix letters or lengths.
    std::vector<std::string> payloads;
    // Lengths run from 200000 for 'a' to 200185 for 'f'.
    for (int i = 0; i < 6; ++i) payloads.push_back(std::string(200000 + 37 * i, static_cast<char>('a' + i)));
    std::atomic<int> seen{0}, torn{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        // t is captured by value because the loop goes on changing it; the rest is shared by
        // reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 40; ++round) {
                cache.Store("shared", payloads[static_cast<std::size_t>(t)]);
                // A load that finds nothing is not counted as torn; only a payload equal to none
                // of the six is.
                if (const std::optional<std::string> got = cache.Load("shared")) {
                    ++seen;
                    if (std::find(payloads.begin(), payloads.end(), *got) == payloads.end()) ++torn;
                }
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(torn.load(), 0);
    // Without this the torn count would be zero even if every load had missed.
    EXPECT_GT(seen.load(), 0);
    const std::optional<std::string> last = cache.Load("shared");
    ASSERT_TRUE(last);
    EXPECT_NE(std::find(payloads.begin(), payloads.end(), *last), payloads.end());
    int temporaries = 0;
    // Counted after the joins, when no writer can still have a temporary open. rfind with position
    // 0 matches only at the start of the name, and each match adds one.
    for (const auto& e : fs::directory_iterator(dir_))
        temporaries += e.path().filename().string().rfind(".tmp-", 0) == 0;
    EXPECT_EQ(temporaries, 0);
}

}  // namespace
