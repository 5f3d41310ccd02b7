// Reader.timestamps, durations and key_frames: every picture's time stamp and
// duration as read() gives them, and the picture numbers of the entries,
// found from the index and the pictures' headers without decoding.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "Reader.h"

namespace qetpy {

// (starts, durations): float64 arrays, ms, one per picture in sequential
// order.  Raises qetm2v.Error when the file cannot be read.
pybind11::tuple PictureTimes(Reader& reader);

// int64 array: the number of each entry's first picture; from the times when
// the index holds no numbers (-1 where an entry's time starts no picture).
pybind11::array_t<std::int64_t> KeyFrames(Reader& reader);

}  // namespace qetpy
