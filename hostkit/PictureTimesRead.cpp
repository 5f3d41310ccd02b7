/*
 * Collects picture times in chunks and matches entry times to picture numbers. ReadEntryNumbers
 * takes what the index holds; FillEntryNumbers works on its output and, where a number or the
 * count is missing, gets the starts through ReadAllPictureTimes and searches them with
 * NumbersOfTimes. That order matters, because FillEntryNumbers first looks at the numbers and
 * count it is given.
 */
#include "hostkit/PictureTimesRead.h"

#include <algorithm>
#include <cmath>

namespace QETHostKit {

namespace {

// Pictures asked for per call: calls cost little, and progress shows often.
constexpr LONG kChunk = 2048;

}  // namespace

HRESULT ReadAllPictureTimes(IUnknown* reader, std::vector<double>* starts, std::vector<double>* durations,
                            const TimesProgress& progress) {
    starts->clear();
    durations->clear();
    ComPtr<IQETm2vPictureTimes> times;
    HRESULT hr = reader ? reader->QueryInterface(IID_IQETm2vPictureTimes, times.put_void()) : E_POINTER;
    if (FAILED(hr) || !times) return FAILED(hr) ? hr : E_NOINTERFACE;
    for (;;) {
        const std::size_t at = starts->size();
        starts->resize(at + kChunk);
        durations->resize(at + kChunk);
        LONG filled = 0;
        hr = times->GetPictureTimes(static_cast<LONGLONG>(at), kChunk, starts->data() + at, durations->data() + at,
                                    &filled);
        // Both vectors grew by a whole chunk before the call, so they are cut back to what was
        // filled, on failure too: grown from 4096 to 6144 with 100 filled, they end at 4196.
        starts->resize(at + static_cast<std::size_t>(std::max<LONG>(filled, 0)));
        durations->resize(starts->size());
        if (FAILED(hr)) return hr;
        if (progress) progress(*starts, *durations);
        // Only a short chunk ends the loop, so a count that is an exact multiple of kChunk takes
        // one more call.
        if (filled < kChunk) return S_OK;
    }
}

std::vector<std::int64_t> NumbersOfTimes(const std::vector<double>& starts, const std::vector<double>& times,
                                         double tolerance) {
    std::vector<std::int64_t> numbers;
    numbers.reserve(times.size());
    for (const double t : times) {
        // The first start not below t - tolerance is the earliest that can match. With starts 0,
        // 40, 80 and tolerance 1, t = 40.5 finds 40, number 1; t = 42 lands on 80, too far off,
        // and gives -1.
        const auto at = std::lower_bound(starts.begin(), starts.end(), t - tolerance);
        const bool found = at != starts.end() && std::fabs(*at - t) <= tolerance;
        numbers.push_back(found ? static_cast<std::int64_t>(at - starts.begin()) : -1);
    }
    return numbers;
}

HRESULT ReadEntryNumbers(IUnknown* reader, std::vector<double>* times, std::vector<std::int64_t>* numbers,
                         std::int64_t* pictures) {
    times->clear();
    numbers->clear();
    *pictures = -1;
    ComPtr<IQETm2vIndexInspect> inspect;
    ComPtr<IQETm2vPictureAccess> access;
    HRESULT hr = reader ? reader->QueryInterface(IID_IQETm2vIndexInspect, inspect.put_void()) : E_POINTER;
    if (SUCCEEDED(hr)) hr = reader->QueryInterface(IID_IQETm2vPictureAccess, access.put_void());
    if (FAILED(hr) || !inspect || !access) return FAILED(hr) ? hr : E_NOINTERFACE;
    DOUBLE timeBase = 0;
    LONG count = 0;
    LONGLONG frames = -1;
    if (FAILED(hr = inspect->get_TimeBase(&timeBase)) || FAILED(hr = inspect->get_EntryCount(&count)) ||
        FAILED(hr = access->get_PictureCount(&frames)))
        return hr;
    *pictures = frames;
    for (LONG i = 0; i < count; ++i) {
        LONGLONG offset = 0, number = -1;
        DOUBLE pts = 0;
        if (FAILED(hr = inspect->GetEntry(i, &offset, &pts)) || FAILED(hr = access->GetEntryPictureNumber(i, &number)))
            return hr;
        // Both vectors grow together, so one position names the same entry in each, even after a
        // failure midway.
        times->push_back(pts - timeBase);
        numbers->push_back(number);
    }
    return S_OK;
}

HRESULT FillEntryNumbers(IUnknown* reader, const std::vector<double>& times, std::vector<std::int64_t>* numbers,
                         std::int64_t* pictures) {
    // all_of holds for an empty list, so without entries the count alone decides.
    if (std::all_of(numbers->begin(), numbers->end(), [](std::int64_t n) { return n >= 0; }) && *pictures >= 0)
        return S_OK;
    std::vector<double> starts, durations;
    // On failure the caller's numbers and count stay as they were.
    if (const HRESULT hr = ReadAllPictureTimes(reader, &starts, &durations); FAILED(hr)) return hr;
    // Entry times and picture starts are one timeline, computed apart.
    *numbers = NumbersOfTimes(starts, times, 1e-3);
    *pictures = static_cast<std::int64_t>(starts.size());
    return S_OK;
}

}  // namespace QETHostKit
