/*
 * Declares the scan pause and decoder thread options and passes their values to the reader. The
 * pause is set on each call, since the tool has a default of its own, whereas the thread count is
 * sent only when given.
 */
#include "tools/TuningOptions.h"

#include "hostkit/ReaderParams.h"
#include "tools/Cli.h"

namespace qetm2v {

void DeclareTuningOptions(qetcli::CommandLine& line, TuningArgs* tuning) {
    line.Value("--scan-pause", "MS", &tuning->scanPauseMs,
               qetcli::WholeNumber(0, static_cast<int>(qetparam::kScanPauseMaxMs), "milliseconds"),
               "pause MS milliseconds ({range}) after each 50 MiB piece of the scan, to leave the disk to other "
               "programs; {default} by default");
    line.Value("--threads", "N", &tuning->threads,
               qetcli::WholeNumber(0, static_cast<int>(qetparam::kDecoderThreadsMax)),
               "decoder slice threads, {range}; 0 (the default) lets the decoder choose");
}

int ApplyTuningOptions(Im2vFile3* reader, const TuningArgs& tuning) {
    HRESULT hr = QETHostKit::SetIntegerParam(reader, qetparam::kScanPause.Wide(), tuning.scanPauseMs);
    // An explicit --threads 0 is still sent, as the test is for a value, not for nonzero. A failed
    // pause skips this step, so its own error is the one reported.
    if (SUCCEEDED(hr) && tuning.threads)
        hr = QETHostKit::SetIntegerParam(reader, qetparam::kDecoderThreads.Wide(), *tuning.threads);
    return FAILED(hr) ? qetcli::ReportFailure(hr) : qetcli::kExitOk;
}

}  // namespace qetm2v
