// qetm2v keyframes FILE [--json] [--format text|ffms2] [--settings DOC]
// [--progress]: the frame number and time of the first frame of every
// random-access entry, from the index (and, for an index without picture
// numbers, a pass over the pictures' headers), never from decoding.
#include <cstdio>
#include <iostream>

#include "hostkit/PictureTimesRead.h"
#include "tools/Cli.h"
#include "tools/CommandLine.h"
#include "tools/OpenCommandReader.h"
#include "tools/PictureNumbers.h"

namespace {

// Prints the frame number and time of each random-access entry of one file. Run opens a reader,
// has ReadFrameNumbers fill a FrameNumbers, and lets NumbersFromTimes complete it when the frame
// count is still negative. Both steps need the open reader; after CloseFile the output comes from
// the filled struct alone, as ffms2 lines, JSON or text. Declare binds the options to the
// KeyframesArgs that Run receives, and the registrar at the end joins the two under the command's
// name.
struct KeyframesArgs {
    qetm2v::ReportArgs report;
    std::string format = "text";
};

// Numbers for an index that holds none: each entry's time among the starts of
// the pictures sequential reading delivers, timed without decoding.
HRESULT NumbersFromTimes(Im2vFile3* reader, qetm2v::FrameNumbers* numbers) {
    // Two parallel lists in the order of numbers->entries: slot i of times and slot i of found
    // belong to entry i, which is what lets the loop below copy the results back by index.
    std::vector<double> times;
    std::vector<std::int64_t> found;
    for (const qetm2v::EntryFrame& e : numbers->entries) {
        times.push_back(e.timeMs);
        found.push_back(e.number);
    }
    const HRESULT hr = QETHostKit::FillEntryNumbers(reader, times, &found, &numbers->frameCount);
    // Runs whatever hr says; on a failure Run reports the error and never prints these numbers.
    for (std::size_t i = 0; i < found.size(); ++i) numbers->entries[i].number = found[i];
    return hr;
}

int Run(const KeyframesArgs& keyframes) {
    const qetm2v::ReportArgs& args = keyframes.report;
    const std::string& file = args.file;
    const std::string& style = keyframes.format;
    // Checked before the file is opened, so a contradictory command line costs no reading.
    if (args.json && style == "ffms2")
        return qetcli::UsageError("--json and --format ffms2 are two outputs: choose one");
    ComPtr<Im2vFile3> reader;
    if (int code = qetm2v::OpenCommandReader(args.opening, file, &reader); code != qetcli::kExitOk) return code;
    qetm2v::FrameNumbers numbers;
    if (HRESULT hr = qetm2v::ReadFrameNumbers(reader.get(), &numbers); FAILED(hr))
        return qetcli::ReportFailure(hr, file + ": reading the index");
    // A negative frame count marks an index without picture numbers. With no entries there is
    // nothing to number, so the pass over the pictures is skipped and the count stays unknown.
    if (numbers.frameCount < 0 && !numbers.entries.empty()) {
        if (HRESULT hr = NumbersFromTimes(reader.get(), &numbers); FAILED(hr))
            return qetcli::ReportFailure(hr, file + ": timing the pictures");
    }
    reader->CloseFile();

    if (style == "ffms2") {
        // As ffmsindex -k writes it: frame numbers alone, one a line.
        std::cout << "# keyframe format v1\nfps 0\n";
        // This form has no mark for an unknown number, so such entries are left out and the output
        // can be shorter than the entry list.
        for (const auto& e : numbers.entries)
            if (e.number >= 0) std::cout << e.number << '\n';
        std::cout.flush();
        return qetcli::kExitOk;
    }
    // Zero is a real number, the first frame, so the test is for negative values; those become
    // null.
    const auto numberJson = [](std::int64_t n) { return n >= 0 ? nlohmann::json(n) : nlohmann::json(nullptr); };
    if (args.json) {
        nlohmann::json list = nlohmann::json::array();
        for (const auto& e : numbers.entries)
            list.push_back({{"entry", e.entry}, {"number", numberJson(e.number)}, {"time_ms", e.timeMs}});
        qetcli::PrintJson({{"file", file},
                           {"frame_count", numberJson(numbers.frameCount)},
                           {"entry_count", numbers.entries.size()},
                           {"keyframes", list}});
        return qetcli::kExitOk;
    }
    std::cout << "# keyframes of " << file << ": " << numbers.entries.size() << " entries, ";
    if (numbers.frameCount >= 0)
        std::cout << numbers.frameCount << " frames\n";
    else
        std::cout << "frame numbers unknown\n";
    std::cout << "# frame time_ms\n";
    for (const auto& e : numbers.entries) {
        // Frame 12 at 480 ms gives "12 480.000"; an unknown number gives "- 480.000", which keeps
        // two columns on each line. snprintf cuts off at the buffer's size, terminating zero
        // included.
        char line[96];
        if (e.number >= 0)
            std::snprintf(line, sizeof line, "%lld %.3f\n", static_cast<long long>(e.number), e.timeMs);
        else
            std::snprintf(line, sizeof line, "- %.3f\n", e.timeMs);
        std::cout << line;
    }
    return qetcli::kExitOk;
}

void Declare(qetcli::CommandLine& line, KeyframesArgs* args) {
    line.Describe(
        "Opens FILE and prints, for every random-access entry, the number of the first\n"
        "frame delivered from it (as frames --start-frame takes it, 0 is the first\n"
        "frame) and its time on the reader's timeline:\n"
        "  # keyframes of FILE: 8 entries, 100 frames\n"
        "  # frame time_ms\n"
        "  0 0.000\n"
        "  12 480.000\n"
        "  ...\n"
        "Lines starting with # are comments.  The numbers come with the index; for an\n"
        "index restored from a settings document without them, from the pictures'\n"
        "headers (nothing is decoded), and - where an entry's time starts no frame.\n");
    line.ExitStatus(qetcli::kExitOk, "ok");
    line.File(&args->report.file);
    line.Flag("--json", &args->report.json,
              "print {\"file\", \"frame_count\", \"entry_count\", \"keyframes\": [{\"entry\", \"number\", "
              "\"time_ms\"}...]} (numbers null when unknown)");
    line.Value("--format", "text|ffms2", &args->format, qetcli::OneOf({"text", "ffms2"}),
               "text (the default), or ffms2: the key-frame file ffmsindex -k writes, as ffms2's tools read it: "
               "\"# keyframe format v1\", \"fps 0\", then one frame number a line");
    qetm2v::DeclareOpeningOptions(line, &args->report.opening, qetm2v::OpeningOptions::kWithoutTuning);
}

const qetcli::CommandRegistrar registrar(qetcli::MakeCommand(
    "keyframes", "print the frame number and time of every random-access entry of FILE", Declare, Run));

}  // namespace
