/*
 * Reads a file from start to end in compressed delivery and gathers one entry per picture in four
 * parallel vectors, which become numpy arrays of equal length. The reading runs with the GIL
 * released and touches only C++ data; the Python objects are built once the GIL is back. A failure
 * up to and including the opening is kept as a Failure and raised at that point, because raising
 * needs the GIL.
 */
#include "CodedPictures.h"

#include <pybind11/numpy.h>

#include <vector>

#include "Errors.h"
#include "QETm2vFile3.h"
#include "hostkit/BstrText.h"
#include "hostkit/PictureCoding.h"
#include "hostkit/ReaderCreation.h"
#include "hostkit/ReaderParams.h"

namespace py = pybind11;

namespace qetpy {

py::dict CodedPictures(const std::string& path, const std::optional<std::string>& settings,
                       const std::optional<std::string>& pulldown) {
    std::vector<char> types;
    std::vector<std::int64_t> sizes;
    std::vector<double> times, durations;
    std::optional<Failure> failure;
    {
        py::gil_scoped_release unlocked;
        ComPtr<Im2vFile3> reader;
        // The steps are chained on hr: after the first failure the later ones are skipped, so
        // TakeFailure gets the code of the step that failed.
        HRESULT hr = QETHostKit::CreateReader(&reader);
        if (SUCCEEDED(hr) && settings)
            hr = QETHostKit::SetTextParam(reader.get(), qetparam::kSettingsXml.Wide(), *settings);
        if (SUCCEEDED(hr) && pulldown)
            hr = QETHostKit::SetTextParam(reader.get(), qetparam::kPulldown.Wide(), *pulldown);
        if (SUCCEEDED(hr)) hr = reader->put_CompressedVideo(VARIANT_TRUE);
        if (SUCCEEDED(hr)) {
            const ComBstr name = QETHostKit::MakeBstr(path);
            hr = reader->OpenFile(name.get());
        }
        if (FAILED(hr)) {
            failure = TakeFailure(hr, path);
        } else {
            for (;;) {
                DOUBLE time = 0;
                // Asked before ReadVideo, which moves the reader on, so that this is the time at
                // which the picture starts.
                reader->get_videoCurrentTime(&time);
                ComPtr<IUnknown> video;
                reader->ReadVideo(video.put());
                ComPtr<ICompressedVideoFrame> frame;
                if (!video || FAILED(video->QueryInterface(IID_ICompressedVideoFrame, frame.put_void())) || !frame)
                    break;
                LONG type = 0, length = 0;
                DOUBLE duration = 0;
                const BYTE* data = nullptr;
                frame->GetPictureType(&type);
                frame->GetDuration(&duration);
                frame->GetData(&data, &length);
                const char* name = QETHostKit::PictureTypeName(type);
                // The S1 array holds one byte per picture, so only the first letter is kept; a
                // type without a name becomes '?'.
                types.push_back(name ? name[0] : '?');
                sizes.push_back(length);
                times.push_back(time);
                durations.push_back(duration);
            }
            reader->CloseFile();
        }
    }
    if (failure) Raise(*failure);
    py::dict out;
    py::array type(py::dtype("S1"), std::vector<py::ssize_t>{static_cast<py::ssize_t>(types.size())});
    std::copy(types.begin(), types.end(), static_cast<char*>(type.mutable_data()));
    out["type"] = type;
    out["size"] = py::array_t<std::int64_t>(static_cast<py::ssize_t>(sizes.size()), sizes.data());
    out["time_ms"] = py::array_t<double>(static_cast<py::ssize_t>(times.size()), times.data());
    out["duration_ms"] = py::array_t<double>(static_cast<py::ssize_t>(durations.size()), durations.data());
    return out;
}

}  // namespace qetpy
