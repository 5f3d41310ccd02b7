// Every command form on every kind of input: a good stream, a damaged one,
// an empty file, a missing file, a directory and a FIFO nobody writes to.  Checks the exit status, the
// one line on stderr and, with --json, the keys, which mean the same fact in
// every command.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "tests/host/ToolRunner.h"
#include "tests/support/TestStreams.h"

namespace {

namespace fs = std::filesystem;
using qet_tool_test::LineCount;
using qet_tool_test::Quote;
using qet_tool_test::RunTool;
using qet_tool_test::ToolRun;
using Bytes = std::vector<unsigned char>;
using Keys = std::set<std::string>;

enum Input { kGood, kDamaged, kEmpty, kMissing, kDirectory, kFifo, kInputCount };
const char* const kInputNames[] = {"good", "damaged", "empty", "missing", "directory", "FIFO"};

// The sample with the slice data of its second I picture overwritten by 0xFF
// bytes (no start code can arise): every header stays, so the index is whole,
// and the decoder rejects that picture's slices.
Bytes DamageSecondIntraPicture(Bytes b) {
    int intra = 0;
    // The bound is written as an addition because b.size() - 6 would wrap for a vector shorter
    // than six bytes.
    for (std::size_t i = 0; i + 6 < b.size(); ++i) {
        if (b[i] != 0 || b[i + 1] != 0 || b[i + 2] != 1 || b[i + 3] != 0) continue;
        if (((b[i + 5] >> 3) & 7) != 1 || ++intra != 2) continue;
        // The first slice of the picture, then 3000 bytes of it.
        std::size_t at = i + 4;
        while (at + 4 < b.size() && !(b[at] == 0 && b[at + 1] == 0 && b[at + 2] == 1 && b[at + 3] == 1)) ++at;
        // The fill leaves the slice's start code and the four bytes after it alone, then covers
        // 3000 bytes, later slices included. The picture has to be larger than that, or the fill
        // would run into the next header or past the end of the vector.
        std::fill(b.begin() + static_cast<std::ptrdiff_t>(at + 8), b.begin() + static_cast<std::ptrdiff_t>(at + 3008),
                  0xFF);
        return b;
    }
    // A non-fatal failure, as the function must still return a value; the test goes on with the
    // stream unchanged.
    ADD_FAILURE() << "the sample has no second I picture";
    return b;
}

struct Form {
    std::string args;  // FILE goes after the command name; %O is a fresh output path
    Keys keys;         // top-level JSON keys (of every line for frames); empty: no JSON
    // Exit status per input: good, damaged, empty, missing, directory, FIFO.
    int exit[kInputCount];
};

const Keys kFrameKeys = {"number",       "time_ms",    "start_ms",        "duration_ms", "key",
                         "picture_type", "interlaced", "top_field_first", "pts_90k"};
const Keys kCompressedKeys = {"number",       "time_ms",           "start_ms",        "duration_ms",        "key",
                              "picture_type", "picture_structure", "top_field_first", "repeat_first_field", "pts_90k"};
// Takes the set by value, so the shared constant it is called with stays as it is.
Keys With(Keys k, const std::string& extra) {
    k.insert(extra);
    return k;
}

// The damaged stream indexes fine; decoding its second GOP meets the rejected
// slices, and the first three frames come before them.  Compressed frames are
// not decoded and all come out.
const Form kForms[] = {
    {"test", {}, {0, 0, 1, 2, 2, 2}},
    {"test --json",
     {"file", "is_m2v", "reader_status", "isM2v", "readerStatus", "container", "stream"},
     {0, 0, 1, 2, 2, 2}},
    {"info", {}, {0, 0, 2, 2, 2, 2}},
    {"info --json",
     {"file", "duration_ms", "time_base_ms", "entry_count", "frame_count", "index_source", "sharing",
      "settings_refused", "open_ms", "pulldown_mode", "pulldown", "format", "container"},
     {0, 0, 2, 2, 2, 2}},
    {"entries --json",
     {"file", "entry_count", "entries", "seek_table", "duration_ms", "time_base_ms"},
     {0, 0, 2, 2, 2, 2}},
    {"index --json -o %O.xml", {"file", "output", "bytes"}, {0, 0, 2, 2, 2, 2}},
    {"frames", {}, {0, 1, 2, 2, 2, 2}},
    {"frames --json", kFrameKeys, {0, 1, 2, 2, 2, 2}},
    {"frames --format json --md5 --count 3", With(kFrameKeys, "md5"), {0, 0, 2, 2, 2, 2}},
    {"frames --compressed --json", kCompressedKeys, {0, 0, 2, 2, 2, 2}},
    {"frames --start-frame 5 --count 3", {}, {0, 0, 2, 2, 2, 2}},
    {"frames --json --start-frame 40 --count 3", kFrameKeys, {0, 0, 2, 2, 2, 2}},
    {"keyframes", {}, {0, 0, 2, 2, 2, 2}},
    {"keyframes --json", {"file", "frame_count", "entry_count", "keyframes"}, {0, 0, 2, 2, 2, 2}},
    // The headers time every picture: timecodes decodes nothing, so it meets
    // no damaged slice.
    {"timecodes", {}, {0, 0, 2, 2, 2, 2}},
    {"timecodes --json -o %O.txt", {"file", "output", "frame_count"}, {0, 0, 2, 2, 2, 2}},
    {"thumbs -o %O.png", {}, {0, 1, 2, 2, 2, 2}},
    {"thumbs --json -o %O.png",
     {"file", "output", "pictures", "missing", "columns", "width", "height"},
     {0, 1, 2, 2, 2, 2}},
    {"plot -o %O.png", {}, {0, 0, 2, 2, 2, 2}},
    {"plot --json -o %O.png",
     {"file", "output", "width", "height", "duration_ms", "entry_count", "frame_count", "frames", "bitrate", "chart"},
     {0, 0, 2, 2, 2, 2}},
};

// Collects the top level names only, and as a set, so the order in the output does not matter. The
// value must be an object, since key() throws for array elements.
Keys KeysOf(const nlohmann::json& j) {
    Keys k;
    for (auto it = j.begin(); it != j.end(); ++it) k.insert(it.key());
    return k;
}

class ToolCommandTable : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = qet_test::TempDir();
        const Bytes good = qet_test::ReadFileBytes(std::string(QET_SOURCE_DIR) + "/samples/sample.m2v");
        ASSERT_GT(good.size(), 100000u);
        paths_[kGood] = dir_ + "/good.m2v";
        paths_[kDamaged] = dir_ + "/damaged.m2v";
        paths_[kEmpty] = dir_ + "/empty.m2v";
        paths_[kMissing] = dir_ + "/missing.m2v";
        paths_[kDirectory] = dir_ + "/folder.m2v";
        qet_test::WriteFileBytes(paths_[kGood], good);
        qet_test::WriteFileBytes(paths_[kDamaged], DamageSecondIntraPicture(good));
        qet_test::WriteFileBytes(paths_[kEmpty], {});
        fs::create_directory(paths_[kDirectory]);
        paths_[kFifo] = dir_ + "/fifo.m2v";
        ASSERT_EQ(::mkfifo(paths_[kFifo].c_str(), 0600), 0);
    }

    // Puts the quoted input right after the command name and fills in the output path. With n = 7,
    // "index --json -o %O.xml" becomes index, the input, then --json -o and out7.xml in the test's
    // directory. Only the first %O is replaced, and it goes in unquoted, so the directory's path
    // must not need quoting.
    ToolRun Run(std::string args, Input input, int n) {
        const std::string out = dir_ + "/out" + std::to_string(n);
        if (auto at = args.find("%O"); at != std::string::npos) args.replace(at, 2, out);
        // For a form without options find gives npos: substr then takes the whole string as the
        // command, and rest stays empty.
        const std::size_t space = args.find(' ');
        const std::string command = args.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : args.substr(space);
        return RunTool(command + " " + Quote(paths_[input]) + rest, "", 60);
    }

    std::string dir_;
    std::string paths_[kInputCount];
};

TEST_F(ToolCommandTable, ExitStatusErrorLineAndJsonKeys) {
    int n = 0;
    for (const Form& form : kForms) {
        for (int input = kGood; input < kInputCount; ++input) {
            SCOPED_TRACE(form.args + " on the " + kInputNames[input] + " file");
            const std::string& file = paths_[input];
            const ToolRun r = Run(form.args, static_cast<Input>(input), n++);
            const int want = form.exit[input];
            ASSERT_EQ(r.exitCode, want) << r.err;
            const bool isTest = form.args.rfind("test", 0) == 0;
            if (want == 2) {
                // One line, naming the file, with the library's code and the system's reason.
                EXPECT_EQ(LineCount(r.err), 1) << r.err;
                EXPECT_EQ(r.out, "");
                const std::string reason = input == kMissing     ? " (No such file or directory)\n"
                                           : input == kDirectory ? " (Is a directory)\n"
                                           : input == kFifo      ? " (not a regular file)\n"
                                                                 : " (empty file)\n";
                EXPECT_EQ(r.err.rfind("qetm2v: " + file + ": 0x8004", 0), 0u) << r.err;
                EXPECT_TRUE(r.err.size() > reason.size() &&
                            r.err.compare(r.err.size() - reason.size(), reason.size(), reason) == 0)
                    << r.err;
                continue;
            }
            if (want == 1 && !isTest) {
                // Partly delivered: the summary line.
                EXPECT_EQ(LineCount(r.err), 1) << r.err;
                EXPECT_EQ(r.err.rfind("qetm2v: " + file + ": ", 0), 0u) << r.err;
                EXPECT_NE(r.err.find(" pictures delivered, "), std::string::npos) << r.err;
                // The decoder's verdict on the damaged picture, not its log.
                EXPECT_NE(r.err.find(" damaged"), std::string::npos) << r.err;
            } else {
                EXPECT_EQ(r.err, "");
            }
            if (form.keys.empty()) continue;
            // One object, or (frames) one per line.
            std::size_t objects = 0;
            for (std::size_t at = 0; at < r.out.size();) {
                const std::size_t end = r.out.find('\n', at);
                ASSERT_NE(end, std::string::npos) << "output does not end in a newline";
                const nlohmann::json j = nlohmann::json::parse(r.out.substr(at, end - at));
                EXPECT_EQ(KeysOf(j), form.keys) << j;
                if (j.contains("file")) {
                    EXPECT_EQ(j.at("file"), file);
                }
                ++objects;
                at = end + 1;
            }
            EXPECT_GE(objects, 1u);
            if (form.args.rfind("frames", 0) != 0) {
                EXPECT_EQ(objects, 1u);
            }
        }
    }
}

TEST_F(ToolCommandTable, OneKeyForOneFactAcrossCommands) {
    const std::string q = Quote(paths_[kGood]);
    const nlohmann::json info = nlohmann::json::parse(RunTool("info --json " + q).out);
    const nlohmann::json entries = nlohmann::json::parse(RunTool("entries --json " + q).out);
    const ToolRun thumbs = RunTool("thumbs --json " + q + " -o " + Quote(dir_ + "/sheet.png"));
    const nlohmann::json sheet = nlohmann::json::parse(thumbs.out);
    EXPECT_EQ(info.at("duration_ms"), entries.at("duration_ms"));
    EXPECT_EQ(info.at("time_base_ms"), entries.at("time_base_ms"));
    EXPECT_EQ(info.at("entry_count"), entries.at("entry_count"));
    EXPECT_EQ(entries.at("entries").size(), entries.at("entry_count").get<std::size_t>());
    // A sheet of one picture per entry.
    EXPECT_EQ(sheet.at("pictures"), info.at("entry_count"));
    EXPECT_EQ(sheet.at("missing"), 0);
    EXPECT_EQ(qet_tool_test::PngSize(dir_ + "/sheet.png"),
              std::make_pair(sheet.at("width").get<std::uint32_t>(), sheet.at("height").get<std::uint32_t>()));
    const Keys formatKeys = {
        "codec",         "profile",     "level",          "width",          "height",           "display_aspect",
        "sample_aspect", "frame_rate",  "frame_rate_num", "frame_rate_den", "frame_rate_exact", "chroma",
        "interlaced",    "field_order", "bitrate",        "file_bitrate",   "max_bitrate"};
    EXPECT_EQ(KeysOf(info.at("format")), formatKeys);
}

TEST_F(ToolCommandTable, FramesJsonAgreesWithTheMd5LinesTheEntriesAndFfmpeg) {
    const std::string q = Quote(paths_[kGood]);
    const ToolRun lines = RunTool("frames " + q);
    const ToolRun json = RunTool("frames --json --md5 " + q);
    ASSERT_EQ(lines.exitCode, 0) << lines.err;
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const std::vector<std::string> reference = qet_test::FrameMd5s(paths_[kGood]);
    std::vector<double> entryTimes;
    const nlohmann::json entries = nlohmann::json::parse(RunTool("entries --json " + q).out);
    for (const auto& e : entries.at("entries")) entryTimes.push_back(e.at("time_ms").get<double>());
    // Two empty lists would compare equal at the end, so the index must have entries.
    ASSERT_FALSE(entryTimes.empty());

    std::vector<nlohmann::json> frames;
    for (std::size_t at = 0; at < json.out.size();) {
        const std::size_t end = json.out.find('\n', at);
        frames.push_back(nlohmann::json::parse(json.out.substr(at, end - at)));
        at = end + 1;
    }
    // Fatal, since the loop below uses the same index for both lists; the line count after it lets
    // the text output be walked in step.
    ASSERT_EQ(frames.size(), reference.size());
    ASSERT_EQ(LineCount(lines.out), static_cast<int>(frames.size()));
    std::size_t at = 0;
    std::vector<double> keyTimes;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::size_t end = lines.out.find('\n', at);
        const std::string line = lines.out.substr(at, end - at);
        at = end + 1;
        char text[64];
        // Rebuilds the plain text line from the JSON values: a frame at 40 ms lasting 40 ms gives
        // "40.000 40.000 " followed by its MD5.
        std::snprintf(text, sizeof text, "%.3f %.3f ", frames[i].at("time_ms").get<double>(),
                      frames[i].at("duration_ms").get<double>());
        EXPECT_EQ(line, text + frames[i].at("md5").get<std::string>()) << "frame " << i;
        EXPECT_EQ(frames[i].at("md5"), reference[i]) << "frame " << i;
        // Read from the start, each frame starts where the reader stands.
        EXPECT_EQ(frames[i].at("start_ms"), frames[i].at("time_ms"));
        if (frames[i].at("key").get<bool>()) {
            keyTimes.push_back(frames[i].at("start_ms").get<double>());
            EXPECT_EQ(frames[i].at("picture_type"), "I") << "frame " << i;
        }
    }
    // Key frames and index entries must match one for one, in the same order and with exactly
    // equal times.
    EXPECT_EQ(keyTimes, entryTimes);
}

TEST_F(ToolCommandTable, CompressedKeyFramesAreTheEntriesIntraPictures) {
    // The sample's groups are open: in coding order an entry's intra picture
    // comes before the pictures shown ahead of it, so its number is not the
    // entry's.  Each key frame must be the frame a key-frame seek to its
    // entry delivers first (at-or-after: the entry's own time is not before it).
    const std::string q = Quote(paths_[kGood]);
    const ToolRun whole = RunTool("frames --compressed --json --md5 " + q);
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    std::vector<nlohmann::json> keys;
    for (std::size_t at = 0; at < whole.out.size();) {
        const std::size_t end = whole.out.find('\n', at);
        const nlohmann::json f = nlohmann::json::parse(whole.out.substr(at, end - at));
        if (f.at("key").get<bool>()) keys.push_back(f);
        at = end + 1;
    }
    const nlohmann::json entries = nlohmann::json::parse(RunTool("entries --json " + q).out);
    ASSERT_EQ(keys.size(), entries.at("entries").size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        EXPECT_EQ(keys[i].at("picture_type"), "I");
        char start[32];
        std::snprintf(start, sizeof start, "%.3f", entries.at("entries")[i].at("time_ms").get<double>());
        const ToolRun sought =
            RunTool("frames --compressed --json --md5 " + q + " --seek-mode 2 --count 1 --start " + start);
        ASSERT_EQ(sought.exitCode, 0) << sought.err;
        EXPECT_EQ(nlohmann::json::parse(sought.out).at("md5"), keys[i].at("md5"));
    }
}

TEST_F(ToolCommandTable, FirstFrameAfterASeekStartsWhereItsPictureStarts) {
    // 25 frames/s: 500 ms lies in the frame shown from 480 to 520 ms.
    const ToolRun r = RunTool("frames --json " + Quote(paths_[kGood]) + " --start 500 --count 2");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::size_t firstEnd = r.out.find('\n');
    const nlohmann::json first = nlohmann::json::parse(r.out.substr(0, firstEnd));
    // Parses all that is left, which works only if a single object remains, so a third frame would
    // make the parse throw.
    const nlohmann::json second = nlohmann::json::parse(r.out.substr(firstEnd + 1));
    // time_ms is the point that was asked for and duration_ms what remains of the picture, 520 -
    // 500 = 20. Only start_ms goes back to the picture's own start.
    EXPECT_DOUBLE_EQ(first.at("time_ms").get<double>(), 500.0);
    EXPECT_DOUBLE_EQ(first.at("duration_ms").get<double>(), 20.0);
    EXPECT_DOUBLE_EQ(first.at("start_ms").get<double>(), 480.0);
    EXPECT_DOUBLE_EQ(second.at("start_ms").get<double>(), 520.0);
    EXPECT_DOUBLE_EQ(second.at("time_ms").get<double>(), 520.0);
}

TEST_F(ToolCommandTable, LibavcodecSpeaksOnlyWithV) {
    const std::string q = Quote(paths_[kDamaged]);
    const ToolRun quiet = RunTool("frames " + q);
    const ToolRun talk = RunTool("-v frames " + q);
    // The option has to work before the command name as well as after the file.
    const ToolRun talkAfter = RunTool("frames " + q + " -v");
    EXPECT_EQ(quiet.exitCode, 1);
    // A wider pattern than the one used below, so messages from other mpeg components count as
    // noise too.
    EXPECT_EQ(quiet.err.find("[mpeg"), std::string::npos) << quiet.err;
    for (const ToolRun* r : {&talk, &talkAfter}) {
        EXPECT_EQ(r->exitCode, 1);
        EXPECT_NE(r->err.find("[mpeg2video @"), std::string::npos) << r->err;
        // The extra messages may go to stderr only; the frame lines must not change.
        EXPECT_EQ(r->out, quiet.out);
    }
}

TEST_F(ToolCommandTable, CompressedRunsAreHeldAgainstThePicturesInTheFile) {
    // The sample holds 100 pictures (4 s at 25 frames/s).  Twelve copies in a
    // row make a file longer than the scan's 4 MiB chunks.
    const Bytes good = qet_test::ReadFileBytes(paths_[kGood]);
    Bytes twelve;
    for (int i = 0; i < 12; ++i) twelve.insert(twelve.end(), good.begin(), good.end());
    const std::string longFile = dir_ + "/twelve.m2v";
    qet_test::WriteFileBytes(longFile, twelve);
    const ToolRun whole = RunTool("frames --compressed " + Quote(longFile));
    EXPECT_EQ(whole.exitCode, 0) << whole.err;
    // Twelve copies of 100 pictures; one lost or counted twice where chunks or copies meet would
    // change the number.
    EXPECT_EQ(LineCount(whole.out), 1200);
    EXPECT_EQ(whole.err, "");

    // Every seventh picture header given a picture type that does not exist:
    // libavcodec decodes those pictures as their coding extensions imply, so
    // the reader delivers all 100 (see ToolRejectedPictureTypeTest).
    Bytes bad = good;
    int pictures = 0;
    // The counter rises only at a picture start code, so pictures 3, 10, 17 and so on up to 94 are
    // changed, 14 in all. The mask 0xC7 clears the three type bits and 7 << 3 sets them: 0x0B
    // becomes 0x03, then 0x3B. The neighbouring bits belong to other header fields and must
    // survive.
    for (std::size_t i = 0; i + 6 < bad.size(); ++i)
        if (bad[i] == 0 && bad[i + 1] == 0 && bad[i + 2] == 1 && bad[i + 3] == 0 && ++pictures % 7 == 3)
            bad[i + 5] = static_cast<unsigned char>((bad[i + 5] & 0xC7) | (7 << 3));
    // Confirms that the loop saw each picture header; the line count expected below rests on this
    // number.
    ASSERT_EQ(pictures, 100);
    const std::string badFile = dir_ + "/bad-types.m2v";
    qet_test::WriteFileBytes(badFile, bad);
    const ToolRun r = RunTool("frames --compressed " + Quote(badFile));
    EXPECT_EQ(LineCount(r.out), 100);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

TEST(ToolVersionAndRegister, VersionAndWhatARegisterFailureSays) {
    const ToolRun version = RunTool("--version");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("qetm2v ", 0), 0u) << version.out;
    const ToolRun versionJson = RunTool("--version --json");
    EXPECT_EQ(version.out, "qetm2v " + nlohmann::json::parse(versionJson.out).at("version").get<std::string>() + "\n");

    // The hive path is a directory: the library cannot write it.
    const std::string dir = qet_test::TempDir();
    std::string err;
    // The order of the redirections matters: stderr first goes to where stdout points, the
    // captured output, and only then is stdout discarded. The other way round nothing would be
    // captured.
    const int status = qet_test::RunCommand(
        "QET_REGISTRY_HIVE=" + Quote(dir) + " " + Quote(QET_TOOL_PATH) + " register 2>&1 >/dev/null", &err);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(LineCount(err), 1) << err;
    EXPECT_EQ(err.rfind("qetm2v: register: cannot write the registration hive " + dir + ": 0x", 0), 0u) << err;
    EXPECT_NE(err.find("(Is a directory)\n"), std::string::npos) << err;
}

}  // namespace
