// What qetm2v does with an index cache it cannot trust: a damaged or foreign
// cache file is refused (by the tool's framing or by the reader's own checks
// of the document) and rebuilt; a cache directory or file that is a link or
// someone else's is not used, with one line on stderr; a FIFO is refused,
// not waited on for its key; the bound evicts the
// least recently used entries; concurrent runs leave no torn file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <sstream>

#include "tests/host/IndexCacheFixture.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using qet_tool_test::Quote;
using qet_tool_test::ToolRun;

// A cache file's header line and its payload.
std::pair<std::string, std::string> SplitEntry(const std::string& text) {
    const std::size_t end = text.find('\n');
    return end == std::string::npos ? std::pair<std::string, std::string>{text, ""}
                                    : std::pair<std::string, std::string>{text.substr(0, end), text.substr(end + 1)};
}

// The file of entry name holding payload, framed as the tool frames it.
std::string Framed(const std::string& name, const std::string& payload) {
    return "qetm2v-cache 1 " + name + " " + std::to_string(payload.size()) + "\n" + payload;
}

// Whether every entry of the directory is whole: its header names it and
// gives its payload's length.
bool AllWhole(const std::string& dir, std::string* which) {
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        const auto [header, payload] = SplitEntry(qet_test::ReadFileText(e.path().string()));
        if (header != "qetm2v-cache 1 " + name + " " + std::to_string(payload.size())) {
            *which = name + ": " + header;
            return false;
        }
    }
    return true;
}

class ToolIndexCacheSafety : public qet_tool_test::IndexCacheFixture {
protected:
    // Each of two runs scans, says why on stderr in one line, and succeeds.
    void ExpectNotUsed(const std::string& why) const {
        for (int run = 0; run < 2; ++run) {
            const ToolRun r = Cached("info --json " + Quote(clip_));
            ASSERT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(Source(json::parse(r.out)), "scanned");
            EXPECT_EQ(r.err, "qetm2v: index cache not used: " + why + "\n");
        }
    }
    // Sets the entry's modification time to seconds ago.
    static void Age(const std::string& path, int seconds) {
        const time_t t = std::time(nullptr) - seconds;
        const timespec times[2] = {{t, 0}, {t, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
    }
};

TEST_F(ToolIndexCacheSafety, GarbageCacheFileIsRefusedAndRebuilt) {
    ASSERT_EQ(Source(Info()), "scanned");
    const std::string entry = DocumentEntry();
    qet_test::WriteFileText(entry, "not a cache file at all\n<MediaFileSettingsXML>");
    const json after = Info();
    EXPECT_EQ(Source(after), "scanned");
    std::string which;
    EXPECT_TRUE(AllWhole(cache_, &which)) << which;
    EXPECT_EQ(Source(Info()), "restored (cache)");
}

TEST_F(ToolIndexCacheSafety, FifoIsRefusedWithoutWaitingForAWriter) {
    const std::string fifo = cache_ + "-fifo.m2v";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const ToolRun r = qet_tool_test::RunTool("info " + Quote(fifo), "", 20, CacheEnv(""));
    ::unlink(fifo.c_str());
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
}

TEST_F(ToolIndexCacheSafety, ForeignDocumentIsRefusedByTheReaderAndReplaced) {
    // Another stream's document, framed as this clip's entry.
    const std::string other = dir_ + "/other.m2v";
    fs::copy_file(qet_test::TestStream("mpeg2_ntsc"), other);
    ASSERT_EQ(Source(Info()), "scanned");
    const std::string entry = DocumentEntry();
    const std::string name = fs::path(entry).filename().string();
    const std::string own = qet_test::ReadFileText(entry);
    const std::vector<std::string> before = Entries();
    ASSERT_EQ(Source(Info("", other)), "scanned");
    std::string foreign;
    for (const std::string& n : Entries())
        if (std::find(before.begin(), before.end(), n) == before.end() &&
            qet_test::ReadFileText(cache_ + "/" + n).find("\n<") != std::string::npos)
            foreign = SplitEntry(qet_test::ReadFileText(cache_ + "/" + n)).second;
    ASSERT_FALSE(foreign.empty());
    qet_test::WriteFileText(entry, Framed(name, foreign));

    const json refused = Info();
    EXPECT_EQ(Source(refused), "scanned");
    ASSERT_TRUE(refused.at("settings_refused").is_string()) << refused.dump();
    EXPECT_NE(refused.at("settings_refused").get<std::string>().find("(the cached document; replaced)"),
              std::string::npos);
    const ToolRun text = Cached("info " + Quote(clip_));
    // The entry was replaced by the clip's own: restored, nothing refused.
    EXPECT_NE(text.out.find("\nindex:      restored (cache)\n"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("settings:"), std::string::npos) << text.out;
    EXPECT_EQ(SplitEntry(qet_test::ReadFileText(entry)).second, SplitEntry(own).second);
}

TEST_F(ToolIndexCacheSafety, CutDocumentIsRefusedByTheReaderAndReplaced) {
    ASSERT_EQ(Source(Info()), "scanned");
    const std::string entry = DocumentEntry();
    const std::string name = fs::path(entry).filename().string();
    const std::string document = SplitEntry(qet_test::ReadFileText(entry)).second;
    qet_test::WriteFileText(entry, Framed(name, document.substr(0, document.size() / 2)));
    const json refused = Info();
    EXPECT_EQ(Source(refused), "scanned");
    EXPECT_TRUE(refused.at("settings_refused").is_string()) << refused.dump();
    EXPECT_EQ(Source(Info()), "restored (cache)");
}

TEST_F(ToolIndexCacheSafety, LinkedCacheDirectoryIsNotUsed) {
    const std::string real = dir_ + "/real";
    fs::create_directory(real);
    fs::permissions(real, fs::perms::owner_all);
    fs::create_directory_symlink(real, cache_);
    ExpectNotUsed(cache_ + " is a symbolic link");
    EXPECT_TRUE(fs::is_empty(real));
}

TEST_F(ToolIndexCacheSafety, AnotherUsersCacheDirectoryIsNotUsed) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a directory away";
    fs::create_directory(cache_);
    fs::permissions(cache_, fs::perms::owner_all);
    ASSERT_EQ(::chown(cache_.c_str(), 12345, 12345), 0);
    ExpectNotUsed(cache_ + " is owned by uid 12345, not by this user");
    EXPECT_TRUE(fs::is_empty(cache_));
}

TEST_F(ToolIndexCacheSafety, LinkedCacheFileIsNotFollowed) {
    ASSERT_EQ(Source(Info()), "scanned");
    const std::string entry = DocumentEntry();
    const std::string planted = dir_ + "/planted";
    fs::rename(entry, planted);
    fs::create_symlink(planted, entry);
    const std::string plantedText = qet_test::ReadFileText(planted);
    const ToolRun r = Cached("info --json " + Quote(clip_));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Source(json::parse(r.out)), "scanned");
    EXPECT_NE(r.err.find("qetm2v: index cache not used: the cache file "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" is a symbolic link\n"), std::string::npos) << r.err;
    EXPECT_EQ(qet_test::ReadFileText(planted), plantedText);
}

TEST_F(ToolIndexCacheSafety, BoundEvictsLeastRecentlyUsed) {
    // Three entries of another file, 400 KiB each, used one, two and three
    // hours ago; the bound is 1 MiB.
    fs::create_directory(cache_);
    fs::permissions(cache_, fs::perms::owner_all);
    std::vector<std::string> old;
    for (int i = 0; i < 3; ++i) {
        const std::string name = std::string(63, 'a') + std::to_string(i);
        qet_test::WriteFileText(cache_ + "/" + name, Framed(name, std::string(400 * 1024, 'x')));
        Age(cache_ + "/" + name, 3600 * (3 - i));
        old.push_back(name);
    }
    ASSERT_EQ(Source(Info("", "")), "scanned");  // no bound given: 256 MiB keeps all
    EXPECT_EQ(Entries().size(), 4u);             // and the clip's document
    fs::remove(DocumentEntry());

    const ToolRun r = Cached("info --json " + Quote(clip_), "QETM2V_CACHE_MAX_MB=1");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Source(json::parse(r.out)), "scanned");
    const std::vector<std::string> left = Entries();
    EXPECT_EQ(std::count(left.begin(), left.end(), old[0]), 0);  // the least recently used
    EXPECT_EQ(std::count(left.begin(), left.end(), old[1]), 1);
    EXPECT_EQ(std::count(left.begin(), left.end(), old[2]), 1);
    std::uintmax_t total = 0;
    for (const std::string& n : left) total += fs::file_size(cache_ + "/" + n);
    EXPECT_LE(total, std::uintmax_t(1) << 20);
    const ToolRun again = Cached("info --json " + Quote(clip_), "QETM2V_CACHE_MAX_MB=1");
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(Source(json::parse(again.out)), "restored (cache)");

    // A bound of 0 keeps nothing.
    const ToolRun none = Cached("info --json " + Quote(clip_), "QETM2V_CACHE_MAX_MB=0");
    ASSERT_EQ(none.exitCode, 0) << none.err;
    EXPECT_EQ(Source(json::parse(none.out)), "restored (cache)");
    fs::remove(DocumentEntry());
    ASSERT_EQ(Cached("info " + Quote(clip_), "QETM2V_CACHE_MAX_MB=0").exitCode, 0);
    EXPECT_EQ(Entries().size(), 0u);
}

TEST_F(ToolIndexCacheSafety, ConcurrentRunsLeaveNoTornFile) {
    constexpr int kRuns = 8;
    std::string script = "cd " + Quote(dir_) + " && for i in $(seq " + std::to_string(kRuns) + "); do env " +
                         CacheEnv() + " " + Quote(QET_TOOL_PATH) + " info --json " + Quote(clip_) +
                         " >out$i 2>err$i & done; wait";
    ASSERT_EQ(qet_test::RunCommand("timeout 120 bash -c " + Quote(script)), 0);
    for (int i = 1; i <= kRuns; ++i) {
        const std::string out = qet_test::ReadFileText(dir_ + "/out" + std::to_string(i));
        EXPECT_EQ(qet_test::ReadFileText(dir_ + "/err" + std::to_string(i)), "");
        ASSERT_FALSE(out.empty()) << i;
        const std::string source = Source(json::parse(out));
        EXPECT_TRUE(source == "scanned" || source == "attached" || source == "restored (cache)") << source;
    }
    for (const auto& e : fs::directory_iterator(cache_))
        EXPECT_NE(e.path().filename().string().rfind(".tmp-", 0), 0u) << e.path();
    std::string which;
    EXPECT_TRUE(AllWhole(cache_, &which)) << which;
    EXPECT_EQ(Entries().size(), 1u);
    EXPECT_EQ(Source(Info()), "restored (cache)");
}

}  // namespace
