// qetm2v info FILE [--json] [--progress]: opens FILE and reports its duration,
// time base, random-access entries, how the index was obtained and how long
// the opening took.
#include <cstdio>
#include <iostream>

#include "tools/Cli.h"
#include "tools/FormatJson.h"
#include "tools/OpenCommandReader.h"
#include "tools/SettingsOption.h"
#include "tools/TuningOptions.h"

namespace {

const char* SourceName(LONG source) {
    switch (source) {
        case QET_INDEX_SCANNED: return "scanned";
        case QET_INDEX_ATTACHED: return "attached";
        case QET_INDEX_RESTORED: return "restored";
        default: return "none";
    }
}

int RunInfo(const std::vector<std::string>& args) {
    auto parsed = qetcli::ParseArgs(args, {"--json", "--progress"}, {qetm2v::kSettingsOption,
                                     qetm2v::kScanPauseOption, qetm2v::kThreadsOption});
    if (!parsed) return qetcli::kExitError;
    if (parsed->positional.size() != 1) return qetcli::UsageError("info needs exactly one FILE (see qetm2v info --help)");
    const std::string& file = parsed->positional[0];

    ComPtr<Im2vFile3> reader;
    double openMs = 0.0;
    if (int code = qetm2v::OpenCommandReader(*parsed, file, &reader, {}, &openMs); code != qetcli::kExitOk)
        return code;

    ComPtr<IQETm2vIndexInspect> inspect;
    HRESULT hr = reader->QueryInterface(IID_IQETm2vIndexInspect, inspect.put_void());
    if (FAILED(hr)) return qetcli::ReportFailure(hr);
    DOUBLE duration = 0, timeBase = 0;
    LONG entries = 0, source = QET_INDEX_NONE;
    if (FAILED(hr = reader->get_videoDuration(&duration)) || FAILED(hr = inspect->get_TimeBase(&timeBase)) ||
        FAILED(hr = inspect->get_EntryCount(&entries)) || FAILED(hr = inspect->get_IndexSource(&source)))
        return qetcli::ReportFailure(hr);
    ComPtr<IUnknown> format;
    reader->get_videoFormat(format.put());

    if (parsed->flags.count("--json")) {
        qetcli::PrintJson({{"file", file},
                           {"duration_ms", duration},
                           {"time_base_ms", timeBase},
                           {"entries", entries},
                           {"index_source", SourceName(source)},
                           {"open_ms", openMs},
                           {"format", qetm2v::VideoFormatJson(format.get())}});
    } else {
        char line[256];
        std::snprintf(line, sizeof line,
                      "file:           %s\nvideoDuration:  %.3f ms\ntime base:      %.3f ms\nentries:        %d\n"
                      "index:          %s\nopened in:      %.1f ms\n",
                      file.c_str(), duration, timeBase, static_cast<int>(entries), SourceName(source), openMs);
        std::cout << line;
    }
    reader->CloseFile();
    return qetcli::kExitOk;
}

const qetcli::CommandRegistrar registrar({
    "info",
    "open FILE and report its duration, time base, index and opening time",
    "usage: qetm2v info FILE [--json] [--settings DOC] [--scan-pause MS] [--threads N]\n"
    "                         [--progress]\n\n"
    "Opens FILE (scanning it when no reader of this user holds its index) and\n"
    "prints videoDuration, the time base (presentation time of the first\n"
    "random-access entry), the number of random-access entries, how the index\n"
    "was obtained (scanned, attached to another reader's, restored) and how\n"
    "long the opening took.\n\n"
    "  --json       print {\"file\", \"duration_ms\", \"time_base_ms\", \"entries\",\n"
    "               \"index_source\", \"open_ms\", \"format\"} as one JSON object\n"
    "  --settings DOC  restore the index from the settings document DOC (see\n"
    "               qetm2v index) instead of scanning\n"
    "  --scan-pause MS  pause MS milliseconds (0..1000) after each 50 MiB piece of\n"
    "               the scan, to leave the disk to other programs; 0 by default\n"
    "  --threads N  decoder slice threads, 1..64; 0 (the default) lets the decoder\n"
    "               choose\n"
    "  --progress   draw the progress bar on stderr even when it is not a terminal\n\n"
    "Ctrl-C cancels the opening.\n"
    "exit status: 0 ok, 2 error, 130 cancelled\n",
    RunInfo,
});

}  // namespace
