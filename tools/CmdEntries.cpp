// qetm2v entries FILE [--json] [--progress]: opens FILE and prints its index:
// every random-access entry (byte offset, presentation time as held, time on
// the reader's timeline) and the seek table of 500 ms slots.
#include <cstdio>
#include <iostream>

#include "tools/Cli.h"
#include "tools/CommandLine.h"
#include "tools/OpenCommandReader.h"

namespace {

// Text is printed as the entries are read, while JSON is gathered and printed as one object at the
// end. A failure midway therefore leaves some lines of text on stdout, but no JSON.
int Run(const qetm2v::ReportArgs& args) {
    const std::string& file = args.file;
    ComPtr<Im2vFile3> reader;
    if (int code = qetm2v::OpenCommandReader(args.opening, file, &reader); code != qetcli::kExitOk) return code;

    // The index is read through an interface of its own, asked of the opened reader; without it
    // there is nothing to list and the command fails.
    ComPtr<IQETm2vIndexInspect> inspect;
    HRESULT hr = reader->QueryInterface(IID_IQETm2vIndexInspect, inspect.put_void());
    if (FAILED(hr)) return qetcli::ReportFailure(hr, file + ": the reader has no index inspection");
    DOUBLE duration = 0, timeBase = 0;
    LONG count = 0, slots = 0;
    // The chain stops at the first call that fails, so hr holds that call's code for the report.
    if (FAILED(hr = reader->get_videoDuration(&duration)) || FAILED(hr = inspect->get_TimeBase(&timeBase)) ||
        FAILED(hr = inspect->get_EntryCount(&count)) || FAILED(hr = inspect->get_SeekTableLength(&slots)))
        return qetcli::ReportFailure(hr, file + ": reading the index");

    const bool json = args.json;
    // Made arrays explicitly, so an index without entries or slots prints [] and not null.
    nlohmann::json entries = nlohmann::json::array();
    nlohmann::json seekTable = nlohmann::json::array();
    if (!json) {
        char head[160];
        // The casts make the arguments fit %d whatever integer type LONG is.
        std::snprintf(head, sizeof head, "# duration %.3f ms, time base %.3f ms, %d entries, %d seek slots\n", duration,
                      timeBase, static_cast<int>(count), static_cast<int>(slots));
        std::cout << head << "# entry offset pts_ms time_ms\n";
    }
    for (LONG i = 0; i < count; ++i) {
        LONGLONG offset = 0;
        DOUBLE pts = 0;
        if (FAILED(hr = inspect->GetEntry(i, &offset, &pts)))
            return qetcli::ReportFailure(hr, file + ": reading entry " + std::to_string(i));
        if (json) {
            // Taking off the time base moves the held time to the reader's timeline: 1040 with a
            // time base of 540 gives 500.
            entries.push_back({{"entry", i}, {"offset", offset}, {"pts_ms", pts}, {"time_ms", pts - timeBase}});
        } else {
            char line[128];
            std::snprintf(line, sizeof line, "%d %lld %.3f %.3f\n", static_cast<int>(i), static_cast<long long>(offset),
                          pts, pts - timeBase);
            std::cout << line;
        }
    }
    // The slots are gathered for both outputs; the text form reads them back from this array
    // below, after the last entry line.
    for (LONG i = 0; i < slots; ++i) {
        LONGLONG entry = 0;
        if (FAILED(hr = inspect->GetSeekTableEntry(i, &entry)))
            return qetcli::ReportFailure(hr, file + ": reading seek slot " + std::to_string(i));
        seekTable.push_back(entry);
    }
    if (json) {
        // The JSON library's default object sorts its keys, so they come out by name and not in
        // the order written here.
        qetcli::PrintJson({{"file", file},
                           {"entry_count", count},
                           {"entries", entries},
                           {"seek_table", seekTable},
                           {"duration_ms", duration},
                           {"time_base_ms", timeBase}});
    } else {
        // The whole table goes on one line that begins with #, like the head lines, so the lines
        // without # are the entries alone.
        std::cout << "# seek table (entry per 500 ms slot):";
        for (const auto& e : seekTable) std::cout << ' ' << e.get<long long>();
        std::cout << '\n';
    }
    reader->CloseFile();
    return qetcli::kExitOk;
}

// Runs before the line is parsed and only binds the options to args. MakeCommand keeps that same
// object alive and hands it to Run afterwards.
void Declare(qetcli::CommandLine& line, qetm2v::ReportArgs* args) {
    line.Describe(
        "Opens FILE and prints its index: for every random-access entry the byte\n"
        "offset of its sequence header, its presentation time as the index holds\n"
        "it (pts_ms) and its time on the reader's timeline (time_ms = pts_ms -\n"
        "time base); then the seek table, one entry per 500 ms slot.\n");
    qetm2v::DeclareReport(
        line, args,
        "print {\"file\", \"entry_count\", \"entries\": [{\"entry\", \"offset\", \"pts_ms\", \"time_ms\"}...], "
        "\"seek_table\": [...], \"duration_ms\", \"time_base_ms\"}");
}

// Constructing this object adds the command to the registry during static initialisation, so no
// central list has to name it.
const qetcli::CommandRegistrar registrar(
    qetcli::MakeCommand("entries", "open FILE and print its random-access entries and seek table", Declare, Run));

}  // namespace
