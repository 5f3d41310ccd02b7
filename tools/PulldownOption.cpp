/*
 * Connects the --pulldown option to the reader's parameter. DeclarePulldownOption registers the
 * accepted words, ApplyPulldownOption sends the chosen or default word to the reader, and
 * ReaderPulldown reads back what the reader then reports.
 */
#include "tools/PulldownOption.h"

#include <cmath>

#include "hostkit/PulldownChoice.h"
#include "hostkit/ReaderParams.h"
#include "tools/Cli.h"

namespace qetm2v {

void DeclarePulldownOption(qetcli::CommandLine& line, std::optional<std::string>* mode) {
    // At 29.97 frames a second a field lasts 16.68 ms, so three fields make the 50.05 ms of the
    // help text and two the 33.37 ms.
    line.Value(
        "--pulldown", "MODE", mode,
        qetcli::OneOf({std::string(qetparam::kPulldownAuto.Text()), std::string(qetparam::kPulldownCoded.Text()),
                       std::string(qetparam::kPulldownHonour.Text()), std::string(qetparam::kPulldownFilm.Text())}),
        "coded: each picture lasts one frame duration; honour: each lasts the fields it displays (3:2 soft "
        "telecine at 29.97: 50.05 and 33.37 ms by turns); film: 1001/24 ms each over regular 3:2 stretches; "
        "auto (the default): film when at least 95 % of the pictures are in 3:2 cadence, else coded, as "
        "the opening's scan finds it (info says which)");
}

std::string AskedPulldown(const std::optional<std::string>& mode) {
    // The default is filled in here, not at parsing, so an empty mode still means that the option
    // was not given.
    return mode ? *mode : std::string(QETHostKit::kDefaultPulldown);
}

int ApplyPulldownOption(Im2vFile3* reader, const std::optional<std::string>& mode) {
    const std::string chosen = AskedPulldown(mode);
    const HRESULT hr = QETHostKit::SetTextParam(reader, qetparam::kPulldown.Wide(), chosen);
    // Kept apart from the refusal below, whose message would blame the chosen mode.
    if (hr == E_OUTOFMEMORY) return qetcli::UsageError("out of memory");
    return FAILED(hr) ? qetcli::ReportFailure(hr, "the reader refused --pulldown " + chosen) : qetcli::kExitOk;
}

std::string ReaderPulldown(Im2vFile3* reader) {
    std::string mode;
    QETHostKit::GetTextParam(reader, qetparam::kPulldown.Wide(), &mode);
    return mode;
}

}  // namespace qetm2v
