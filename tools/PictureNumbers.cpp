/*
 * Collects the frame count and, for each index entry, its picture number and time through two
 * interfaces queried from one reader, and formats millisecond times for printing.
 */
#include "tools/PictureNumbers.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace qetm2v {

HRESULT ReadFrameNumbers(Im2vFile3* reader, FrameNumbers* out) {
    *out = {};
    ComPtr<IQETm2vIndexInspect> inspect;
    ComPtr<IQETm2vPictureAccess> access;
    HRESULT hr = reader->QueryInterface(IID_IQETm2vIndexInspect, inspect.put_void());
    if (FAILED(hr) || !inspect) return FAILED(hr) ? hr : E_NOINTERFACE;
    hr = reader->QueryInterface(IID_IQETm2vPictureAccess, access.put_void());
    if (FAILED(hr) || !access) return FAILED(hr) ? hr : E_NOINTERFACE;
    DOUBLE timeBase = 0;
    LONG count = 0;
    LONGLONG frames = -1;
    if (FAILED(hr = inspect->get_TimeBase(&timeBase)) || FAILED(hr = inspect->get_EntryCount(&count)) ||
        FAILED(hr = access->get_PictureCount(&frames)))
        return hr;
    out->frameCount = frames;
    for (LONG i = 0; i < count; ++i) {
        LONGLONG offset = 0, number = -1;
        DOUBLE pts = 0;
        // The first failing call ends the loop, so with an error code *out may hold only the
        // entries read before it.
        if (FAILED(hr = inspect->GetEntry(i, &offset, &pts)) || FAILED(hr = access->GetEntryPictureNumber(i, &number)))
            return hr;
        out->entries.push_back({static_cast<long>(i), number, pts - timeBase});
    }
    return S_OK;
}

std::string MsText(double ms) {
    char text[64];
    // Values that would round to zero are replaced by 0, because -0.0002 would print as -0.000 and
    // be trimmed to -0.
    std::snprintf(text, sizeof text, "%.3f", std::abs(ms) < 0.0005 ? 0.0 : ms);
    // The decimal point stops the trimming: 100.000 becomes "100." and then "100", keeping its own
    // zeros.
    std::string s = text;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

}  // namespace qetm2v
