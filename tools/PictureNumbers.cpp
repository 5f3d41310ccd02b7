/*
 * Turns the reader's parallel lists of entry times and frame numbers into one list of entries, and
 * formats times for printing.
 */
#include "tools/PictureNumbers.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "hostkit/PictureTimesRead.h"

namespace qetm2v {

HRESULT ReadFrameNumbers(Im2vFile3* reader, FrameNumbers* out) {
    *out = {};
    std::vector<double> times;
    std::vector<std::int64_t> numbers;
    const HRESULT hr = QETHostKit::ReadEntryNumbers(reader, &times, &numbers, &out->frameCount);
    if (FAILED(hr)) return hr;
    // An entry's index is its position in both lists.
    for (std::size_t i = 0; i < times.size(); ++i) out->entries.push_back({static_cast<long>(i), numbers[i], times[i]});
    return S_OK;
}

std::string MsText(double ms) {
    char text[64];
    // Values that would round to zero are replaced, so -0.0004 prints as "0" and not "-0".
    std::snprintf(text, sizeof text, "%.3f", std::abs(ms) < 0.0005 ? 0.0 : ms);
    // The decimal point stops the trimming of zeros: "40.000" becomes "40." and then "40", not
    // "4".
    std::string s = text;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

}  // namespace qetm2v
