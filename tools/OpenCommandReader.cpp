#include "tools/OpenCommandReader.h"

#include "tools/OpenWithProgress.h"
#include "tools/PulldownOption.h"
#include "tools/SettingsOption.h"
#include "tools/TuningOptions.h"

namespace qetm2v {

int OpenCommandReader(const qetcli::ParsedArgs& parsed, const std::string& file, ComPtr<Im2vFile3>* reader,
                      const BeforeOpen& beforeOpen, double* openMs) {
    HRESULT hr = qetcli::CreateReader(reader);
    if (FAILED(hr)) return qetcli::ReportFailure(hr, "creating the reader");
    if (int code = ApplySettingsOption(reader->get(), parsed); code != qetcli::kExitOk) return code;
    if (int code = ApplyTuningOptions(reader->get(), parsed); code != qetcli::kExitOk) return code;
    if (int code = ApplyPulldownOption(reader->get(), parsed, file); code != qetcli::kExitOk) return code;
    if (beforeOpen) beforeOpen(reader->get());
    const OpenOutcome opened =
        OpenWithProgress(reader->get(), file, ProgressWanted(parsed.flags.count("--progress") > 0));
    if (openMs) *openMs = opened.openMs;
    return OpenExitCode(opened, file);
}

}  // namespace qetm2v
