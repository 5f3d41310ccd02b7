#include "tools/OpenCommandReader.h"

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
           "  --progress       draw progress on stderr even when it is not a terminal\n";
}

int OpenCommandReader(const qetcli::ParsedArgs& parsed, const std::string& file, ComPtr<Im2vFile3>* reader,
                      const BeforeOpen& beforeOpen, double* openMs) {
    HRESULT hr = QETHostKit::CreateReader(reader);
    if (FAILED(hr)) return qetcli::ReportFailure(hr, "creating the reader");
    if (int code = ApplySettingsOption(reader->get(), parsed); code != qetcli::kExitOk) return code;
    if (int code = ApplyTuningOptions(reader->get(), parsed); code != qetcli::kExitOk) return code;
    if (int code = ApplyStreamOption(reader->get(), parsed); code != qetcli::kExitOk) return code;
    if (int code = ApplyPulldownOption(reader->get(), parsed, file); code != qetcli::kExitOk) return code;
    if (beforeOpen) beforeOpen(reader->get());
    const OpenOutcome opened =
        OpenWithProgress(reader->get(), file, ProgressWanted(parsed.flags.count("--progress") > 0));
    if (openMs) *openMs = opened.openMs;
    return OpenExitCode(opened, file);
}

}  // namespace qetm2v
