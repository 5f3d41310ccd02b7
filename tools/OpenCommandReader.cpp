#include "tools/OpenCommandReader.h"

#include "hostkit/CachedOpening.h"
#include "hostkit/ReaderCreation.h"
#include "tools/OpenWithProgress.h"
#include "tools/PulldownOption.h"
#include "tools/SettingsOption.h"
#include "tools/StreamOption.h"
#include "tools/TuningOptions.h"

namespace qetm2v {

std::optional<qetcli::ParsedArgs> ParseOpeningCommand(const std::string& command, const std::vector<std::string>& args,
                                                      std::set<std::string> flags, std::set<std::string> valueOptions,
                                                      OpeningOptions offered) {
    flags.insert("--progress");
    flags.insert(kNoCacheFlag);
    valueOptions.insert(kSettingsOption);
    valueOptions.insert(kPulldownOption);
    valueOptions.insert(kStreamOption);
    if (offered == OpeningOptions::kWithTuning) {
        valueOptions.insert(kScanPauseOption);
        valueOptions.insert(kThreadsOption);
    }
    auto parsed = qetcli::ParseArgs(args, flags, valueOptions);
    if (!parsed) return std::nullopt;
    if (parsed->positional.size() != 1) {
        qetcli::UsageError(command + " needs exactly one FILE (see qetm2v " + command + " --help)");
        return std::nullopt;
    }
    return parsed;
}

std::string OpeningUsage(OpeningOptions offered) {
    return std::string(kSettingsUsage) + (offered == OpeningOptions::kWithTuning ? TuningUsage() : "") +
           kPulldownUsage + kStreamUsage +
           "  --no-cache       neither restore the index from the index cache nor keep it\n"
           "                   there (QETM2V_NO_CACHE=1 does the same)\n"
           "  --progress       draw progress on stderr even when it is not a terminal\n";
}

int OpenCommandReader(const qetcli::ParsedArgs& parsed, const std::string& file, ComPtr<Im2vFile3>* reader,
                      const BeforeOpen& beforeOpen, OpeningReport* report) {
    HRESULT hr = QETHostKit::CreateReader(reader);
    if (FAILED(hr)) return qetcli::ReportFailure(hr, "creating the reader");
    QETHostKit::CachedOpening cached(
        parsed.flags.count(kNoCacheFlag) ? std::nullopt : QETHostKit::IndexCache::FromEnvironment(), file);
    if (int code = ApplySettingsOption(reader->get(), parsed); code != qetcli::kExitOk) return code;
    if (int code = ApplyTuningOptions(reader->get(), parsed); code != qetcli::kExitOk) return code;
    if (int code = ApplyStreamOption(reader->get(), parsed); code != qetcli::kExitOk) return code;
    if (int code = ApplyPulldownOption(reader->get(), parsed, cached); code != qetcli::kExitOk) return code;
    const std::string mode = ReaderPulldown(reader->get());
    const long stream = StreamOptionValue(parsed);
    // A document the user gave wins over the cache's.
    if (!parsed.options.count(kSettingsOption)) cached.Offer(reader->get(), mode, stream);
    if (beforeOpen) beforeOpen(reader->get());
    const OpenOutcome opened =
        OpenWithProgress(reader->get(), file, ProgressWanted(parsed.flags.count("--progress") > 0));
    const int code = OpenExitCode(opened, file);
    if (code == qetcli::kExitOk) cached.Settle(reader->get(), mode, stream);
    if (report) {
        report->openMs = opened.openMs;
        report->fromCache = cached.Restored();
        report->cacheRefused = cached.Refused();
        if (QETHostKit::PulldownFacts facts; code == qetcli::kExitOk && cached.PulldownFacts(&facts))
            report->pulldown = facts;
    }
    return code;
}

}  // namespace qetm2v
