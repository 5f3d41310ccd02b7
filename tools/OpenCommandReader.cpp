/*
 * Takes a reader from creation to an open file. The options are applied one by one, the first
 * failure returning its exit code at once; then the cached index is offered, the caller's hook
 * runs, the file is opened, and a successful opening is settled with the cache.
 */
#include "tools/OpenCommandReader.h"

#include "hostkit/CachedOpening.h"
#include "hostkit/ReaderCreation.h"
#include "tools/Cli.h"
#include "tools/OpenWithProgress.h"
#include "tools/PulldownOption.h"
#include "tools/SettingsOption.h"
#include "tools/StreamOption.h"
#include "tools/TuningOptions.h"

namespace qetm2v {

int OpenCommandReader(const OpeningArgs& args, const std::string& file, ComPtr<Im2vFile3>* reader,
                      const BeforeOpen& beforeOpen, OpeningReport* report) {
    HRESULT hr = QETHostKit::CreateReader(reader);
    if (FAILED(hr)) return qetcli::ReportFailure(hr, "creating the reader");
    QETHostKit::CachedOpening cached(args.noCache ? std::nullopt : QETHostKit::IndexCache::FromEnvironment(), file);
    if (int code = ApplySettingsOption(reader->get(), args.settings); code != qetcli::kExitOk) return code;
    if (int code = ApplyTuningOptions(reader->get(), args.tuning); code != qetcli::kExitOk) return code;
    if (int code = ApplyStreamOption(reader->get(), args.stream); code != qetcli::kExitOk) return code;
    if (int code = ApplyPulldownOption(reader->get(), args.pulldown); code != qetcli::kExitOk) return code;
    // Read once, after the options are in, so that Offer and Settle get the same mode whatever
    // beforeOpen does between them.
    const std::string mode = ReaderPulldown(reader->get());
    // A document the user gave wins over the cache's.
    if (!args.settings) cached.Offer(reader->get(), mode, args.stream);
    if (beforeOpen) beforeOpen(reader->get());
    const OpenOutcome opened = OpenWithProgress(reader->get(), file, ProgressWanted(args.progress));
    const int code = OpenExitCode(opened, file);
    // An opening interrupted at its very end has the cancelled code and is not settled, even
    // though OpenFile succeeded.
    if (code == qetcli::kExitOk) cached.Settle(reader->get(), mode, args.stream);
    // Filled for a failed opening too, but left untouched when an earlier step returned.
    if (report) {
        report->openMs = opened.openMs;
        report->fromCache = cached.Restored();
        report->cacheRefused = cached.Refused();
    }
    return code;
}

}  // namespace qetm2v
