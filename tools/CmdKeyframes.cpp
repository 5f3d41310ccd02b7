// qetm2v keyframes FILE [--json] [--settings DOC] [--progress]: the frame
// number and time of the first frame of every random-access entry.
#include <cstdio>
#include <iostream>

#include "tools/Cli.h"
#include "tools/CommandLine.h"
#include "tools/OpenCommandReader.h"
#include "tools/PictureNumbers.h"

namespace {

int Run(const qetm2v::ReportArgs& args) {
    const std::string& file = args.file;
    ComPtr<Im2vFile3> reader;
    if (int code = qetm2v::OpenCommandReader(args.opening, file, &reader); code != qetcli::kExitOk) return code;
    qetm2v::FrameNumbers numbers;
    if (HRESULT hr = qetm2v::ReadFrameNumbers(reader.get(), &numbers); FAILED(hr))
        return qetcli::ReportFailure(hr, file + ": reading the index");
    reader->CloseFile();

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
        char line[96];
        if (e.number >= 0)
            std::snprintf(line, sizeof line, "%lld %.3f\n", static_cast<long long>(e.number), e.timeMs);
        else
            std::snprintf(line, sizeof line, "- %.3f\n", e.timeMs);
        std::cout << line;
    }
    return qetcli::kExitOk;
}

void Declare(qetcli::CommandLine& line, qetm2v::ReportArgs* args) {
    line.Describe(
        "Opens FILE and prints, for every random-access entry, the number of the first\n"
        "frame delivered from it (as frames --start-frame takes it, 0 is the first\n"
        "frame) and its time on the reader's timeline:\n"
        "  # keyframes of FILE: 8 entries, 100 frames\n"
        "  # frame time_ms\n"
        "  0 0.000\n"
        "  12 480.000\n"
        "  ...\n"
        "Lines starting with # are comments.  A frame number is - when the index holds\n"
        "none (restored from a settings document without them).\n");
    qetm2v::DeclareReport(line, args,
                          "print {\"file\", \"frame_count\", \"entry_count\", \"keyframes\": [{\"entry\", \"number\", "
                          "\"time_ms\"}...]} (numbers null when unknown)",
                          qetm2v::OpeningOptions::kWithoutTuning);
}

const qetcli::CommandRegistrar registrar(qetcli::MakeCommand(
    "keyframes", "print the frame number and time of every random-access entry of FILE", Declare, Run));

}  // namespace
