// Every picture's time stamp and duration as sequential reading gives them,
// found without decoding (IQETm2vPictureTimes), and the picture numbers of
// times on that timeline: what timecodes and key-frame lists are made of.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "QETm2vFile3.h"

namespace QETHostKit {

// From picture 0 to the end; the reader's own position does not move.  The
// interface's result when it fails (what was read stays in the vectors).
// progress, when given, is called with the vectors as they grow.
using TimesProgress = std::function<void(const std::vector<double>& starts, const std::vector<double>& durations)>;
HRESULT ReadAllPictureTimes(IUnknown* reader, std::vector<double>* starts, std::vector<double>* durations,
                            const TimesProgress& progress = {});

// For each time, the number of the picture in starts (ascending) that starts
// within tolerance of it, or -1.
std::vector<std::int64_t> NumbersOfTimes(const std::vector<double>& starts, const std::vector<double>& times,
                                         double tolerance);

// The random-access entries of an open reader: each one's time on the
// timeline and the number of its first picture (-1 where the index holds
// none); *pictures the picture count (-1 likewise).
HRESULT ReadEntryNumbers(IUnknown* reader, std::vector<double>* times, std::vector<std::int64_t>* numbers,
                         std::int64_t* pictures);

// For an index without numbers: each entry's number found among the
// pictures' starts (ReadAllPictureTimes), and *pictures their count.  Reads
// nothing when no number is missing.
HRESULT FillEntryNumbers(IUnknown* reader, const std::vector<double>& times, std::vector<std::int64_t>* numbers,
                         std::int64_t* pictures);

}  // namespace QETHostKit
