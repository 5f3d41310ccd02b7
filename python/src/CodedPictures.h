// The coded pictures of a file as its compressed delivery gives them, in
// coding order: each one's type, size in bytes, time and duration, as numpy
// arrays (the per-picture statistics of qetm2v.dask.stats).
#pragma once

#include <pybind11/pybind11.h>

#include <optional>
#include <string>

namespace qetpy {

// {"type": "S1" array of I/P/B/D, "size": int64, "time_ms": float64,
// "duration_ms": float64}; opened with the settings document and pulldown
// mode when given.  Raises qetm2v.Error when the file cannot be opened.
pybind11::dict CodedPictures(const std::string& path, const std::optional<std::string>& settings,
                             const std::optional<std::string>& pulldown);

}  // namespace qetpy
