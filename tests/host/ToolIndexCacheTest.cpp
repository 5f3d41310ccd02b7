// qetm2v's index cache: a second opening of a file restores the index the
// first one kept instead of scanning, in every command that opens a file; a
// file changed since is never served from it; the opening's parameters are
// part of the key; --no-cache, QETM2V_NO_CACHE and the cache's location.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "tests/host/IndexCacheFixture.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using qet_tool_test::Quote;
using qet_tool_test::RunTool;
using qet_tool_test::ToolRun;

// Runs the tool repeatedly over one clip and one cache directory and judges each run by the index
// source it reports: "scanned", "restored" or "restored (cache)". What one run leaves in the
// directory is the next run's input, so the order of the runs within a test is part of the check.
// IndexFacts cuts a report down to the values that must agree whether the index was scanned or
// restored. Runs with --no-cache serve as the reference for those values. The derived
// parameterised class repeats one scenario for several ways of altering the clip.
class ToolIndexCache : public qet_tool_test::IndexCacheFixture {};

// The facts of the index, which a restored one must share with a scanned one.
json IndexFacts(const json& info) {
    // The list becomes a JSON array, so facts are compared by position. at() throws on a missing
    // key, so a field dropped from the report fails the test instead of comparing equal on both
    // sides.
    return {info.at("duration_ms"),  info.at("entry_count"),   info.at("frame_count"),
            info.at("time_base_ms"), info.at("pulldown_mode"), info.at("pulldown")};
}

TEST_F(ToolIndexCache, SecondRunRestoresWhatTheFirstKept) {
    const json first = Info();
    EXPECT_EQ(Source(first), "scanned");
    EXPECT_TRUE(first.at("settings_refused").is_null());
    const json second = Info();
    EXPECT_EQ(Source(second), "restored (cache)");
    EXPECT_TRUE(second.at("settings_refused").is_null());
    EXPECT_EQ(IndexFacts(second), IndexFacts(first));
    // A scan that bypasses the cache gives the reference, so a run that also stores its index must
    // report the same facts.
    EXPECT_EQ(IndexFacts(first), IndexFacts(Info("--no-cache")));

    const ToolRun text = Cached("info " + Quote(clip_));
    ASSERT_EQ(text.exitCode, 0) << text.err;
    // The newlines on both sides pin the match to one whole line of the report.
    EXPECT_NE(text.out.find("\nindex:      restored (cache)\n"), std::string::npos) << text.out;
    EXPECT_EQ(text.err, "");

    // A private directory of files named by hashes, nothing else.
    struct stat st {};
    ASSERT_EQ(::stat(cache_.c_str(), &st), 0);
    // The mask drops the file type bits from st_mode. What is left must be 0700, access for the
    // owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const std::vector<std::string> entries = Entries();
    EXPECT_EQ(entries.size(), 1u);  // the document, the stream facts inside it
    for (const std::string& name : entries) {
        EXPECT_EQ(name.size(), 64u) << name;
        // npos means that no character lies outside the set, so an upper-case digit, a suffix or a
        // temporary name would fail here.
        EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), std::string::npos) << name;
        ASSERT_EQ(::stat((cache_ + "/" + name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
}

TEST_F(ToolIndexCache, RestoredIndexDeliversTheSamePictures) {
    const std::string args = "frames --start 1000 --count 30 " + Quote(clip_);
    // The first run has to scan and fill the cache, the second reads what it kept. Swapping or
    // dropping either would leave nothing to compare.
    const ToolRun scanned = Cached(args);
    const ToolRun restored = Cached(args);
    ASSERT_EQ(scanned.exitCode, 0) << scanned.err;
    ASSERT_EQ(restored.exitCode, 0) << restored.err;
    // Equal outputs prove nothing if both are short, so the number of lines is pinned to the 30
    // pictures asked for.
    EXPECT_EQ(qet_tool_test::LineCount(scanned.out), 30);
    EXPECT_EQ(restored.out, scanned.out);
    // Only frames has run so far, so this hit also shows that info finds the entry under the key
    // frames stored it with.
    EXPECT_EQ(Source(Info()), "restored (cache)");
}

TEST_F(ToolIndexCache, EveryCommandThatOpensAFileUsesIt) {
    ASSERT_EQ(Source(Info()), "scanned");
    // The entry info made is the one whose modification time is watched below. It must exist
    // before the loop starts.
    const std::string document = DocumentEntry();
    const std::vector<std::string> commands = {"entries",
                                               "keyframes",
                                               "timecodes",
                                               "frames --count 1",
                                               "index -o " + Quote(dir_ + "/doc.xml"),
                                               "thumbs --every 2000 -o " + Quote(dir_ + "/sheet.png")};
    for (const std::string& command : commands) {
        // An hour old: a hit marks it as just used.
        const timespec old[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
        // The entry is aged again before each command, otherwise the mark left by the previous
        // command would pass for a hit by this one.
        ASSERT_EQ(::utimensat(AT_FDCWD, document.c_str(), old, 0), 0);
        const ToolRun r = Cached(command + " " + Quote(clip_));
        ASSERT_EQ(r.exitCode, 0) << command << ": " << r.err;
        struct stat st {};
        ASSERT_EQ(::stat(document.c_str(), &st), 0) << command;
        // An untouched entry is 3600 seconds old and fails the 600 second limit, while one marked
        // by this command is at most as old as the run took. The wide gap leaves room for slow
        // commands.
        EXPECT_GT(st.st_mtim.tv_sec, std::time(nullptr) - 600) << command << " did not use the cached document";
        // A second entry would mean that the command had stored an index under a key of its own.
        EXPECT_EQ(Entries().size(), 1u) << command;
    }
}

// How a file changes under the cache.
enum class Change { kRewrittenInPlace, kSameSizeOldTime, kTouched, kTruncated };

// Adds GetParam to the cache fixture, so the test body has both the helpers and the kind of
// change.
class ToolIndexCacheChange : public ToolIndexCache, public ::testing::WithParamInterface<Change> {};

TEST_P(ToolIndexCacheChange, ChangedFileIsNeverServedFromTheCache) {
    const json before = Info();
    ASSERT_EQ(Source(before), "scanned");
    // Proves that an entry for the unchanged file exists and is served. Without it, the scan after
    // the change could come from an empty cache.
    ASSERT_EQ(Source(Info()), "restored (cache)");
    struct stat was {};
    ASSERT_EQ(::stat(clip_.c_str(), &was), 0);
    switch (GetParam()) {
        case Change::kRewrittenInPlace: {
            // Another stream written over it: the same inode, new contents.
            const auto other = qet_test::ReadFileBytes(qet_test::TestStream("mpeg2_ntsc"));
            // Truncating keeps the inode, unlike replacing the file. The stream is a temporary, so
            // it is flushed and closed at the end of this statement, before the tool runs again.
            std::ofstream(clip_, std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(other.data()), static_cast<std::streamsize>(other.size()));
            break;
        }
        case Change::kSameSizeOldTime: {
            // One byte of the first picture's data, and the old time put back.
            const int fd = ::open(clip_.c_str(), O_WRONLY);
            ASSERT_GE(fd, 0);
            const unsigned char b = 0x5A;
            // Opened without O_TRUNC and written inside the file, so the size stays as it was.
            ASSERT_EQ(::pwrite(fd, &b, 1, 2000), 1);
            ::close(fd);
            const timespec times[2] = {was.st_atim, was.st_mtim};
            // Size, inode and modification time now match what they were when the entry was made.
            // The status change time still moves, since utimensat cannot set it back.
            ASSERT_EQ(::utimensat(AT_FDCWD, clip_.c_str(), times, 0), 0);
            break;
        }
        case Change::kTouched: {
            // The contents stay the same and only the modification time moves, by one second. Even
            // so the file counts as changed and has to be scanned.
            const timespec times[2] = {{0, UTIME_NOW}, {was.st_mtim.tv_sec + 1, was.st_mtim.tv_nsec}};
            ASSERT_EQ(::utimensat(AT_FDCWD, clip_.c_str(), times, 0), 0);
            break;
        }
        case Change::kTruncated:
            ASSERT_EQ(::truncate(clip_.c_str(), was.st_size / 2), 0);
            break;
    }
    struct stat now {};
    ASSERT_EQ(::stat(clip_.c_str(), &now), 0);
    // All four changes must keep the inode, so that a new inode cannot be what causes the miss.
    ASSERT_EQ(now.st_ino, was.st_ino);

    const json after = Info();
    EXPECT_EQ(Source(after), "scanned");
    // No refusal is reported, so the old entry was passed over by its key, not offered to the
    // reader and turned down.
    EXPECT_TRUE(after.at("settings_refused").is_null()) << after.dump();
    // What the changed file holds, not what the cache held.
    EXPECT_EQ(IndexFacts(after), IndexFacts(Info("--no-cache")));
    // One altered byte or a new time may leave durations and counts as they were, so a difference
    // is demanded only where the stream itself was replaced or cut.
    if (GetParam() == Change::kTruncated || GetParam() == Change::kRewrittenInPlace) {
        EXPECT_NE(IndexFacts(after), IndexFacts(before));
    }
    // The changed file's own index is kept in turn.
    EXPECT_EQ(Source(Info()), "restored (cache)");
}

INSTANTIATE_TEST_SUITE_P(Changes, ToolIndexCacheChange,
                         ::testing::Values(Change::kRewrittenInPlace, Change::kSameSizeOldTime, Change::kTouched,
                                           Change::kTruncated));

TEST_F(ToolIndexCache, PulldownModeIsPartOfTheKey) {
    // copy_file throws if the target exists, so the fixture's clip has to go first.
    fs::remove(clip_);
    fs::copy_file(qet_test::TestStream("mpeg2enc_pulldown"), clip_);
    const json film = Info();
    ASSERT_EQ(film.at("pulldown_mode"), "film");
    EXPECT_EQ(Source(film), "scanned");
    const json coded = Info("--pulldown coded");
    EXPECT_EQ(coded.at("pulldown_mode"), "coded");
    EXPECT_EQ(Source(coded), "scanned");
    // The two modes must differ in a visible value, or serving one for the other would go
    // unnoticed below.
    EXPECT_NE(coded.at("duration_ms"), film.at("duration_ms"));

    const json codedAgain = Info("--pulldown coded");
    EXPECT_EQ(Source(codedAgain), "restored (cache)");
    EXPECT_EQ(codedAgain.at("duration_ms"), coded.at("duration_ms"));
    // The film entry has survived the storing of the coded one: both are kept side by side for the
    // same file.
    const json filmAgain = Info();
    EXPECT_EQ(Source(filmAgain), "restored (cache)");
    EXPECT_EQ(filmAgain.at("pulldown_mode"), "film");
    EXPECT_EQ(filmAgain.at("duration_ms"), film.at("duration_ms"));
    // The explicit mode is an index of its own, as in shared memory: kept
    // under its own key, with the same times as the auto index that became it.
    const json explicitFilm = Info("--pulldown film");
    EXPECT_EQ(Source(explicitFilm), "scanned");
    EXPECT_EQ(explicitFilm.at("duration_ms"), film.at("duration_ms"));
    EXPECT_EQ(Source(Info("--pulldown film")), "restored (cache)");
}

TEST_F(ToolIndexCache, ContainerStreamIsPartOfTheKey) {
    const std::string ts = dir_ + "/two.ts";
    // Builds a transport stream with two video programmes, 352x288 as stream 0x100 and 320x240 as
    // 0x200. The differing widths reveal an index restored for the wrong stream.
    ASSERT_EQ(qet_test::RunCommand("ffmpeg -v error -y -f lavfi -i testsrc2=size=352x288:rate=25 -f lavfi -i "
                                   "mandelbrot=size=320x240:rate=25 -t 2 -map 0:v -map 1:v -c:v mpeg2video -g 12 "
                                   "-b:v 1M -program title=one:st=0 -program title=two:st=1 -streamid 0:0x100 "
                                   "-streamid 1:0x200 -f mpegts " +
                                   Quote(ts) + " 2>&1"),
              0);
    const json first = Info("", ts);
    EXPECT_EQ(Source(first), "scanned");
    EXPECT_EQ(first.at("container").at("stream"), 0x100);
    const json second = Info("--stream 0x200", ts);
    EXPECT_EQ(Source(second), "scanned");
    EXPECT_EQ(second.at("container").at("stream"), 0x200);

    const json secondAgain = Info("--stream 0x200", ts);
    EXPECT_EQ(Source(secondAgain), "restored (cache)");
    EXPECT_EQ(secondAgain.at("container").at("stream"), 0x200);
    // The width comes with the restored index, so 320 here and 352 below show that neither entry
    // overwrote the other.
    EXPECT_EQ(secondAgain.at("format").at("width"), 320);
    const json firstAgain = Info("", ts);
    EXPECT_EQ(Source(firstAgain), "restored (cache)");
    EXPECT_EQ(firstAgain.at("container").at("stream"), 0x100);
    EXPECT_EQ(firstAgain.at("format").at("width"), 352);
}

TEST_F(ToolIndexCache, UsersSettingsDocumentWinsOverTheCache) {
    const std::string doc = dir_ + "/clip.xml";
    ASSERT_EQ(Cached("index -o " + Quote(doc) + " " + Quote(clip_)).exitCode, 0);
    const json withDoc = Info("--settings " + Quote(doc));
    // Plain "restored" names the user's document as the source, a hit in the cache would read
    // "restored (cache)".
    EXPECT_EQ(Source(withDoc), "restored");
    // A document the reader refuses means a scan, kept in the cache.
    std::ofstream(doc, std::ios::trunc) << "<not a settings document/>";
    const json refused = Info("--settings " + Quote(doc));
    EXPECT_EQ(Source(refused), "scanned");
    EXPECT_TRUE(refused.at("settings_refused").is_string());
}

TEST_F(ToolIndexCache, NoCacheNeitherReadsNorWrites) {
    EXPECT_EQ(Source(Info("--no-cache")), "scanned");
    // Not even the directory may be created.
    EXPECT_FALSE(fs::exists(cache_));
    ASSERT_EQ(Source(Info()), "scanned");
    ASSERT_EQ(Entries().size(), 1u);
    // An entry that would fit is present now, so this scan shows that reading is off, where the
    // check above showed that writing is.
    EXPECT_EQ(Source(Info("--no-cache")), "scanned");
    const ToolRun off = Cached("info --json " + Quote(clip_), "QETM2V_NO_CACHE=1");
    ASSERT_EQ(off.exitCode, 0) << off.err;
    EXPECT_EQ(Source(json::parse(off.out)), "scanned");
    EXPECT_EQ(Source(Info()), "restored (cache)");
}

TEST_F(ToolIndexCache, DefaultLocationFollowsXdgThenHome) {
    const std::string home = dir_ + "/home", xdg = dir_ + "/xdg";
    const auto run = [&](bool withXdg) {
        // The -u options of env remove variables inherited from the caller, which could otherwise
        // switch the cache off or move it.
        const std::string env = "-u QETM2V_NO_CACHE -u QETM2V_CACHE_DIR" +
                                std::string(withXdg ? " XDG_CACHE_HOME=" + Quote(xdg) : " -u XDG_CACHE_HOME") +
                                " HOME=" + Quote(home);
        const ToolRun r = RunTool("info --json " + Quote(clip_), "", 120, env);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // On failure the tool's stderr is returned, so the comparison by the caller prints the
        // reason.
        return r.exitCode == 0 ? Source(json::parse(r.out)) : r.err;
    };
    EXPECT_EQ(run(true), "scanned");
    EXPECT_TRUE(fs::is_directory(xdg + "/qetm2v"));
    EXPECT_FALSE(fs::exists(home + "/.cache"));
    EXPECT_EQ(run(true), "restored (cache)");
    // The same clip is already cached under the XDG directory, so a scan here shows that the home
    // location is a separate cache.
    EXPECT_EQ(run(false), "scanned");
    EXPECT_TRUE(fs::is_directory(home + "/.cache/qetm2v"));
    EXPECT_EQ(run(false), "restored (cache)");
}

}  // namespace
