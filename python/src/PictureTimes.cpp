/*
 * Reads picture times and entry numbers from an open Reader and returns them as NumPy arrays. Both
 * public functions collect into plain vectors with the GIL released, carry a failure out as a
 * value, and only with the GIL held again raise it or build the arrays.
 */
#include "PictureTimes.h"

#include <optional>
#include <vector>

#include "Errors.h"
#include "hostkit/PictureTimesRead.h"

namespace py = pybind11;

namespace qetpy {

namespace {

// Allocates a NumPy array and copies into it, so the GIL must be held; the vector may be discarded
// afterwards.
template <class T>
py::array_t<T> ToArray(const std::vector<T>& values) {
    py::array_t<T> out(static_cast<py::ssize_t>(values.size()));
    std::copy(values.begin(), values.end(), out.mutable_data());
    return out;
}

// The pictures' times, or the failure to read them.
std::optional<Failure> ReadTimes(Reader& reader, std::vector<double>* starts, std::vector<double>* durations) {
    std::optional<Failure> failure;
    reader.WithLibraryReader([&](Im2vFile3* r) {
        if (const HRESULT hr = QETHostKit::ReadAllPictureTimes(r, starts, durations); FAILED(hr))
            failure = TakeFailure(hr, reader.Path());
    });
    return failure;
}

}  // namespace

py::tuple PictureTimes(Reader& reader) {
    std::vector<double> starts, durations;
    std::optional<Failure> failure;
    {
        py::gil_scoped_release unlocked;
        failure = ReadTimes(reader, &starts, &durations);
    }
    // Raised before the conversion, so vectors left by a failed read never reach Python.
    if (failure) Raise(*failure);
    return py::make_tuple(ToArray(starts), ToArray(durations));
}

py::array_t<std::int64_t> KeyFrames(Reader& reader) {
    std::vector<std::int64_t> numbers;
    std::optional<Failure> failure;
    {
        py::gil_scoped_release unlocked;
        reader.WithLibraryReader([&](Im2vFile3* r) {
            std::vector<double> times;
            std::int64_t pictures = -1;
            HRESULT hr = QETHostKit::ReadEntryNumbers(r, &times, &numbers, &pictures);
            // Takes the times and numbers from the step before, so it runs only if that succeeded;
            // hr then holds the first failure of the two.
            if (SUCCEEDED(hr)) hr = QETHostKit::FillEntryNumbers(r, times, &numbers, &pictures);
            if (FAILED(hr)) failure = TakeFailure(hr, reader.Path());
        });
    }
    if (failure) Raise(*failure);
    return ToArray(numbers);
}

}  // namespace qetpy
