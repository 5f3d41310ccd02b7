/*
 * Makes the streams the tests read by running ffmpeg and mjpegtools recipes, and holds the helpers
 * for commands, files and temporary directories around them. TestStream looks a name up in two
 * tables and hands the command to MakeCached, which reuses an earlier file if the recipe noted
 * beside it is the same, and otherwise makes it under a file lock and renames it into place.
 * FfmpegVideoOf caches extracted video the same way. Success is judged by the exit status from
 * RunCommand. TempDir records its directories in a registry that removes them when the process
 * exits.
 */
#include "tests/support/TestStreams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qet_test {
namespace fs = std::filesystem;

namespace {

// name -> shell command writing "$OUT".  Sizes stay small: a few seconds each.
const std::map<std::string, std::string>& Recipes() {
    // The command text is also the cache key: changing a recipe, even by a space, makes its stream
    // again on the next use. Recipes must quote $OUT and use no fixed output path, since the
    // command writes to a temporary name first.
    static const std::map<std::string, std::string> recipes = {
        {"mpeg2_pal_open",
         "ffmpeg -v error -y -f lavfi -i testsrc2=size=720x576:rate=25 -t 6 -c:v mpeg2video -g 12 -bf 2 -b:v 3M "
         "-f mpeg2video \"$OUT\""},
        {"mpeg2_pal_closed",
         "ffmpeg -v error -y -f lavfi -i testsrc2=size=720x576:rate=25 -t 6 -c:v mpeg2video -g 12 -bf 2 "
         "-flags +cgop -sc_threshold 1000000000 -b:v 3M -f mpeg2video \"$OUT\""},
        {"mpeg2_ntsc",
         "ffmpeg -v error -y -f lavfi -i testsrc2=size=720x480:rate=30000/1001 -t 5 -c:v mpeg2video -g 15 -bf 2 "
         "-b:v 3M -f mpeg2video \"$OUT\""},
        {"mpeg2_film",
         "ffmpeg -v error -y -f lavfi -i testsrc2=size=640x360:rate=24000/1001 -t 5 -c:v mpeg2video -g 12 -bf 2 "
         "-b:v 2M -f mpeg2video \"$OUT\""},
        {"mpeg2_50p",
         "ffmpeg -v error -y -f lavfi -i testsrc2=size=640x360:rate=50 -t 4 -c:v mpeg2video -g 25 -bf 2 "
         "-b:v 3M -f mpeg2video \"$OUT\""},
        {"mpeg2_5994",
         "ffmpeg -v error -y -f lavfi -i testsrc2=size=640x360:rate=60000/1001 -t 4 -c:v mpeg2video -g 30 -bf 2 "
         "-b:v 3M -f mpeg2video \"$OUT\""},
        {"mpeg2_pal_wide",
         "ffmpeg -v error -y -f lavfi -i testsrc2=size=720x576:rate=25 -t 2 -c:v mpeg2video -g 12 -bf 2 -b:v 3M "
         "-aspect 16:9 -f mpeg2video \"$OUT\""},
        {"mpeg2_422",
         "ffmpeg -v error -y -f lavfi -i testsrc2=size=720x576:rate=25 -t 3 -pix_fmt yuv422p -c:v mpeg2video "
         "-g 12 -bf 2 -b:v 8M -f mpeg2video \"$OUT\""},
        {"mpeg2_interlaced",
         "ffmpeg -v error -y -f lavfi -i testsrc2=size=720x576:rate=25 -t 4 -c:v mpeg2video -g 12 -bf 2 "
         "-flags +ilme+ildct -top 1 -b:v 4M -f mpeg2video \"$OUT\""},
        {"mpeg2_long_gop",
         "ffmpeg -v error -y -f lavfi -i testsrc2=size=720x480:rate=30000/1001 -t 5 -c:v mpeg2video -g 45 -bf 2 "
         "-b:v 3M -f mpeg2video \"$OUT\""},
        // Many short groups: spans in the hundreds for the checks of an index
        // handed in from outside.
        {"mpeg2_many_entries",
         "ffmpeg -v error -y -f lavfi -i testsrc2=size=176x144:rate=25 -t 25 -c:v mpeg2video -g 2 -bf 0 "
         "-b:v 300k -f mpeg2video \"$OUT\""},
        {"mpeg2_no_b",
         "ffmpeg -v error -y -f lavfi -i testsrc2=size=352x288:rate=25 -t 4 -c:v mpeg2video -g 10 -bf 0 "
         "-b:v 1M -f mpeg2video \"$OUT\""},
        {"mpeg1_cif",
         "ffmpeg -v error -y -f lavfi -i testsrc2=size=352x288:rate=25 -t 6 -c:v mpeg1video -g 12 -bf 2 "
         "-b:v 1M -f mpeg1video \"$OUT\""},
        {"mpeg1_ntsc",
         "ffmpeg -v error -y -f lavfi -i testsrc2=size=352x240:rate=30000/1001 -t 5 -c:v mpeg1video -g 15 -bf 2 "
         "-b:v 1M -f mpeg1video \"$OUT\""},
        {"mpeg2enc_pal",
         "ffmpeg -v error -y -f lavfi -i testsrc2=size=720x576:rate=25 -t 4 -pix_fmt yuv420p -f yuv4mpegpipe - "
         "| mpeg2enc -v 0 -f 3 -b 4000 -o \"$OUT\""},
        {"mpeg2enc_ntsc_closed",
         "ffmpeg -v error -y -f lavfi -i testsrc2=size=720x480:rate=30000/1001 -t 3 -pix_fmt yuv420p "
         "-f yuv4mpegpipe - | mpeg2enc -v 0 -f 3 -b 4000 -s -c -g 15 -G 15 -o \"$OUT\""},
        {"mpeg2enc_film",
         "ffmpeg -v error -y -f lavfi -i testsrc2=size=352x240:rate=24000/1001 -t 3 -pix_fmt yuv420p "
         "-f yuv4mpegpipe - | mpeg2enc -v 0 -f 3 -b 2000 -s -g 6 -G 12 -o \"$OUT\""},
        // 3:2 soft telecine: film pictures in an interlaced 29.97 sequence,
        // repeat_first_field on every other picture.  mpeg2enc sets the flags
        // only for progressive (-I 0) frames whose height splits into two
        // fields of whole macroblock rows (480).
        {"mpeg2enc_pulldown",
         "ffmpeg -v error -y -f lavfi -i testsrc2=size=352x480:rate=24000/1001 -t 3 -pix_fmt yuv420p "
         "-f yuv4mpegpipe - | mpeg2enc -v 0 -f 3 -b 2000 -p -I 0 -s -R 2 -g 9 -G 15 -o \"$OUT\""},
        // The same with an odd number of pictures: it ends on a repeated
        // field, so a stream joined after it breaks the cadence.
        {"mpeg2enc_pulldown_odd",
         "ffmpeg -v error -y -f lavfi -i testsrc2=size=352x480:rate=24000/1001 -frames:v 45 -pix_fmt yuv420p "
         "-f yuv4mpegpipe - | mpeg2enc -v 0 -f 3 -b 2000 -p -I 0 -s -R 2 -g 9 -G 15 -o \"$OUT\""},
        {"mpeg2enc_mpeg1",
         "ffmpeg -v error -y -f lavfi -i testsrc2=size=352x288:rate=25 -t 4 -pix_fmt yuv420p -f yuv4mpegpipe - "
         "| mpeg2enc -v 0 -f 0 -o \"$OUT\""},
    };
    return recipes;
}

// Containers made by real muxers around streams like the ones above: name ->
// the file's extension and a shell command writing "$OUT".  A few seconds
// each; audio beside the video, as in the files met in practice.
struct ContainerRecipe {
    // Includes the dot, as TestStream appends it straight to the name.
    const char* extension;
    std::string command;
};

const std::map<std::string, ContainerRecipe>& ContainerRecipes() {
    // Each of these input and codec pieces ends in a space and out begins with one, so the recipes
    // join them without separators.
    const std::string ff = "ffmpeg -v error -y ";
    const std::string pal = "-f lavfi -i testsrc2=size=720x576:rate=25 ";
    const std::string cif = "-f lavfi -i testsrc2=size=352x288:rate=25 ";
    const std::string hd = "-f lavfi -i testsrc2=size=640x360:rate=25 ";
    const std::string tone = "-f lavfi -i sine=frequency=440:sample_rate=48000 ";
    const std::string cdTone = "-f lavfi -i sine=frequency=440:sample_rate=44100 ";
    const std::string mpeg2 = "-c:v mpeg2video -g 12 -bf 2 -b:v 3M ";
    const std::string out = " \"$OUT\"";
    // Changing a shared piece above remakes every container that uses it, as the assembled command
    // is what the cache compares. The mplex_dvd recipe saves the status of its chain in rc before
    // cleaning up; otherwise the success of rm would hide a failed encoder.
    static const std::map<std::string, ContainerRecipe> recipes = {
        {"ts_mpeg2",
         {".ts", ff + pal + tone + tone + "-t 3 -map 0:v -map 1:a -map 2:a " + mpeg2 +
                     "-c:a:0 mp2 -c:a:1 ac3 -f mpegts" + out}},
        // ffmpeg marks MP2 in M2TS as private data (stream_type 0x06).
        {"m2ts_mpeg2",
         {".m2ts", ff + pal + tone + tone + "-t 3 -map 0:v -map 1:a -map 2:a " + mpeg2 +
                       "-c:a:0 ac3 -c:a:1 mp2 -f mpegts -mpegts_m2ts_mode 1" + out}},
        {"ts_two_programs",
         {".ts", ff + cif + tone + "-f lavfi -i testsrc2=size=480x576:rate=25 " + tone +
                     "-t 3 -map 0:v -map 1:a -map 2:v -map 3:a -c:v mpeg2video -g 12 -bf 2 -b:v 2M -c:a mp2 "
                     "-program title=first:st=0:st=1 -program title=second:st=2:st=3 -f mpegts" +
                     out}},
        {"ts_h264", {".ts", ff + hd + tone + "-t 2 -c:v libx264 -preset ultrafast -c:a aac -f mpegts" + out}},
        {"ts_audio_only", {".ts", ff + tone + "-t 2 -c:a mp2 -f mpegts" + out}},
        {"vob_mpeg2_ac3", {".vob", ff + pal + tone + "-t 3 " + mpeg2 + "-c:a ac3 -f vob" + out}},
        // -f dvd adds the navigation packs; LPCM beside AC-3 in private stream 1.
        {"dvd_mpeg2",
         {".vob", ff + pal + tone + tone + "-t 3 -map 0:v -map 1:a -map 2:a " + mpeg2 +
                      "-c:a:0 ac3 -c:a:1 pcm_dvd -f dvd" + out}},
        {"vob_h264", {".vob", ff + hd + tone + "-t 2 -c:v libx264 -preset ultrafast -c:a mp2 -f vob" + out}},
        {"mpeg1_system", {".mpg", ff + cif + tone + "-t 3 -c:v mpeg1video -g 12 -bf 2 -b:v 1M -c:a mp2 -f mpeg" + out}},
        {"svcd",
         {".mpg", ff + "-f lavfi -i testsrc2=size=480x576:rate=25 " + cdTone +
                      "-t 3 -c:v mpeg2video -g 12 -bf 2 -b:v 2M -c:a mp2 -f svcd" + out}},
        // VCD sectors end in 20 zero bytes outside any pack.
        {"vcd",
         {".mpg", ff + cif + cdTone + "-t 3 -c:v mpeg1video -g 12 -bf 2 -b:v 1150k -c:a mp2 -b:a 224k -f vcd" + out}},
        // A DVD program stream from mjpegtools: its own packet sizes and time stamps.
        {"mplex_dvd",
         {".vob", ff + pal + "-t 3 -pix_fmt yuv420p -f yuv4mpegpipe - | mpeg2enc -v 0 -f 8 -o \"$OUT.m2v\" && " + ff +
                      tone +
                      "-t 3 -ac 2 -c:a pcm_s16le \"$OUT.wav\" && mp2enc -v 0 -o \"$OUT.mp2\" < \"$OUT.wav\" && "
                      "mplex -v 0 -f 8 -o \"$OUT\" \"$OUT.m2v\" \"$OUT.mp2\"; rc=$?; "
                      "rm -f \"$OUT.m2v\" \"$OUT.wav\" \"$OUT.mp2\"; exit $rc"}},
    };
    return recipes;
}

std::string StreamDir() {
    std::string dir = QET_TEST_STREAM_DIR;
    // An existing directory is no error here, so every lookup can call this.
    fs::create_directories(dir);
    return dir;
}

// Every directory TempDir made, removed when the process that made it ends:
// most tests leave theirs, and some hold hundreds of megabytes.  A forked
// child that ends through exit() leaves them to its parent.
class TempDirRegistry {
public:
    ~TempDirRegistry() {
        if (::getpid() != owner_) return;
        // The error code form does not throw on a file system error, which in a destructor would
        // end the process.
        std::error_code ec;
        for (const std::string& dir : dirs_) fs::remove_all(dir, ec);
    }
    void Add(const std::string& dir) {
        std::lock_guard<std::mutex> lock(mutex_);
        dirs_.push_back(dir);
    }

private:
    // Taken when the registry is built, at the first TempDir call. A child forked before that
    // builds its own registry and so owns what it makes; one forked later inherits the parent's
    // pid here and removes nothing.
    const pid_t owner_ = ::getpid();
    std::mutex mutex_;
    std::vector<std::string> dirs_;
};

TempDirRegistry& MadeTempDirs() {
    // Built on first use and destroyed at normal exit. A process that ends through _exit or a
    // signal skips the destructor and leaves its directories behind.
    static TempDirRegistry registry;
    return registry;
}

}  // namespace

std::vector<std::string> TestStreamNames() {
    std::vector<std::string> names;
    for (const auto& [name, cmd] : Recipes()) names.push_back(name);
    return names;
}

// Returns the exit code, or -1 when the command could not be started or its shell did not exit
// normally. Output is appended to out, so text already there stays. Only stdout is collected; a
// caller that wants error messages puts 2>&1 in the command.
int RunCommand(const std::string& command, std::string* out) {
    std::string full = command + (out ? "" : " >/dev/null");
    FILE* p = popen(full.c_str(), "r");
    if (!p) return -1;
    std::array<char, 4096> buf;
    std::size_t n;
    // Read to the end before pclose, even with nowhere to store the bytes: closing the pipe early
    // could end a command that still writes and make it look failed.
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
        if (out) out->append(buf.data(), n);
    int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {

// A cached stream is only good for the recipe that made it: beside it lies
// that recipe's text, so a changed recipe makes the stream again.
bool MadeBy(const std::string& path, const std::string& recipe) {
    std::error_code ec;
    // An empty file counts as not made.
    if (!fs::exists(path, ec) || fs::file_size(path, ec) == 0) return false;
    std::ifstream in(path + ".recipe", std::ios::binary);
    // A stream without its note cannot be matched to a recipe, so it is made again.
    if (!in.is_open()) return false;
    const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return stored == recipe;
}

void NoteRecipe(const std::string& path, const std::string& recipe) {
    // The pid keeps processes from writing to the same temporary note. The inner block closes the
    // file, and so flushes it, before the rename.
    const std::string tmp = path + ".recipe.tmp" + std::to_string(getpid());
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << recipe;
    }
    // Within one directory the rename replaces the old note in one step, so a reader in MadeBy
    // sees the old text or the whole new one.
    fs::rename(tmp, path + ".recipe");
}

}  // namespace

bool MakeCached(const std::string& path, const std::string& command) {
    // The usual case, a stream from an earlier run, needs no lock.
    if (MadeBy(path, command)) return true;
    // Several test processes may ask at once: one makes it, the others wait.
    std::string lockPath = path + ".lock";
    // The lock belongs to the open file, not to the process, so a program that inherited the
    // descriptor would keep it locked after the close below; O_CLOEXEC prevents that. Threads of
    // one process exclude each other too, as each opens the file anew.
    int lock = open(lockPath.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (lock >= 0) flock(lock, LOCK_EX);
    // Asked again under the lock: whoever held it before may just have made the stream.
    bool made = MadeBy(path, command);
    if (!made) {
        // Beside the final path, so the rename stays on one file system. The name ends in .tmp and
        // the pid, which tells ffmpeg nothing about the format, so a recipe where ffmpeg writes
        // $OUT itself must name its muxer with -f.
        std::string tmp = path + ".tmp" + std::to_string(getpid());
        std::string cmd = "OUT='" + tmp + "'; " + command;
        // bash is called for pipefail: without it, a pipe from ffmpeg into mpeg2enc would report
        // only the status of mpeg2enc, and a failed ffmpeg could pass unnoticed.
        int rc = RunCommand("bash -c '" + std::string("set -o pipefail; ") + [&] {
            std::string q;
            // The command sits inside single quotes, so each quote in it closes the string, adds
            // an escaped quote and opens the string again: OUT='x' is passed as OUT='\''x'\''.
            for (char c : cmd) q += (c == '\'') ? std::string("'\\''") : std::string(1, c);
            return q;
        }() + "' 2>&1");
        if (rc == 0 && fs::exists(tmp) && fs::file_size(tmp) > 0) {
            // The stream goes first and its note second. A process stopped between the two leaves
            // a stream whose note is absent or from the earlier recipe, and the next call with
            // this command makes it again.
            fs::rename(tmp, path);
            NoteRecipe(path, command);
            made = true;
        } else {
            std::error_code ec;
            fs::remove(tmp, ec);
        }
    }
    // Closing releases the lock. The lock file itself stays, so that all waiters lock the same
    // file.
    if (lock >= 0) close(lock);
    return made;
}

std::string TestStream(const std::string& name) {
    std::string path, command;
    if (auto it = Recipes().find(name); it != Recipes().end()) {
        // The test is for mpeg1 anywhere in the name, so mpeg2enc_mpeg1 becomes .m1v as mpeg1_cif
        // does. A new MPEG-1 recipe needs it in its name to get that extension.
        path = StreamDir() + "/" + name + (name.find("mpeg1") != std::string::npos ? ".m1v" : ".m2v");
        command = it->second;
    } else if (auto c = ContainerRecipes().find(name); c != ContainerRecipes().end()) {
        path = StreamDir() + "/" + name + c->second.extension;
        command = c->second.command;
    } else {
        // An unknown name throws, while a recipe that fails marks the test as failed and still
        // returns the path, where there may be no file.
        throw std::invalid_argument("no test stream recipe " + name);
    }
    if (!MakeCached(path, command)) ADD_FAILURE() << "could not make test stream " << name;
    return path;
}

std::vector<std::string> ContainerStreamNames() {
    std::vector<std::string> names;
    for (const auto& [name, recipe] : ContainerRecipes()) names.push_back(name);
    return names;
}

std::string FfmpegVideoOf(const std::string& container, int videoIndex) {
    const std::string index = std::to_string(videoIndex);
    // Index 0 leaves the number out: clip.ts gives clip.ts.video.m2v, and index 1 gives
    // clip.ts.video1.m2v. The cache compares the command, which holds the container's path and not
    // its contents, so a container must keep its bytes once its video has been extracted.
    const std::string path = container + ".video" + (videoIndex ? index : "") + ".m2v";
    // The raw MPEG-1 and MPEG-2 video muxers both write the packets as they are.
    if (!MakeCached(path,
                    "ffmpeg -v error -y -i '" + container + "' -map 0:v:" + index + " -c copy -f mpeg2video \"$OUT\""))
        ADD_FAILURE() << "ffmpeg could not extract the video of " << container;
    return path;
}

std::string CorpusStream(const std::string& fileName) {
    // An empty directory (cmake -DQET_CORPUS_DIR=) means no corpus at all.
    if (std::string_view(QET_CORPUS_DIR).empty()) return {};
    std::string path = std::string(QET_CORPUS_DIR) + "/" + fileName;
    // A missing file gives an empty string rather than a failure, so the caller decides what its
    // absence means.
    return fs::exists(path) ? path : std::string();
}

std::string CorpusAbsent() {
    return "conformance corpus absent (QET_CORPUS_DIR is \"" + std::string(QET_CORPUS_DIR) +
           "\"): README.md, section \"Conformance corpus\", says how to get it";
}

std::string TempDir() {
    static std::atomic<int> counter{0};
    // The pid separates processes and the counter separates calls: process 4711 gets
    // qet-test-4711-0, then qet-test-4711-1.
    std::string base =
        fs::temp_directory_path().string() + "/qet-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    // An earlier process with the same pid may have left a directory of this name.
    fs::remove_all(base);
    fs::create_directories(base);
    MadeTempDirs().Add(base);
    return base;
}

bool FfmpegHasEncoder(const std::string& name) {
    std::string text;
    RunCommand("ffmpeg -hide_banner -encoders 2>/dev/null", &text);
    // The spaces on both sides demand the whole name, so libx264rgb does not pass for libx264.
    // Without ffmpeg the text is empty and the answer is false.
    return text.find(" " + name + " ") != std::string::npos;
}

std::vector<std::string> FrameMd5s(const std::string& path, const std::string& options) {
    std::string out;
    RunCommand("ffmpeg -v error -i '" + path + "' " + options + " -f framemd5 - 2>/dev/null", &out);
    std::vector<std::string> md5s;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        // Lines starting with # are the header of the framemd5 format, not frames.
        if (line.empty() || line[0] == '#') continue;
        // The hash is the last field: "0, 0, 0, 1, 152064, ab12" yields ab12 once the leading
        // space is removed.
        auto comma = line.rfind(',');
        if (comma == std::string::npos) continue;
        std::string md5 = line.substr(comma + 1);
        md5.erase(0, md5.find_first_not_of(' '));
        md5s.push_back(md5);
    }
    return md5s;
}

std::vector<unsigned char> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, the same as an empty file.
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

void WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFileText(const std::string& path) {
    const std::vector<unsigned char> bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

void WriteFileText(const std::string& path, const std::string& text) {
    WriteFileBytes(path, std::vector<unsigned char>(text.begin(), text.end()));
}

// Returns nothing because gtest's ASSERT macros need a void function. They leave only this
// function, so the calling test goes on after a failure here.
void RewriteInPlace(const std::string& path, const std::vector<unsigned char>& bytes, bool keepTime) {
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0) << path;
    // Truncating the existing file keeps its inode, where writing a new file and renaming it would
    // not. Without O_CREAT a missing file is an error.
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    if (keepTime) {
        // Set after the write, which itself moves the modification time. The inode's change time
        // cannot be set this way and still moves.
        const timespec times[2] = {before.st_atim, before.st_mtim};
        EXPECT_EQ(::futimens(fd, times), 0);
    }
    ::close(fd);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    ASSERT_EQ(after.st_ino, before.st_ino) << "not rewritten in place";
}

}  // namespace qet_test
