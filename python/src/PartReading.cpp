/*
 * Decodes pictures on several readers of one file at once and hands the results to Python. A
 * caller either pulls frames one after another from a PartFrames or has BatchRgb fill a whole
 * array, while EntryPictures tells where runs of pictures begin. The open Reader is borrowed under
 * its mutex through WithLibraryReader to describe the file; in BatchRgb the decoding is then done
 * by readers opened from that description. The GIL is released for this work, so BatchRgb creates
 * its array before it and raises the collected fault after it.
 */
#include "PartReading.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "Errors.h"
#include "hostkit/ErrorDescription.h"
#include "hostkit/OrderedParts.h"
#include "hostkit/PartReaders.h"
#include "hostkit/PicturePartPlan.h"

namespace py = pybind11;

namespace qetpy {

namespace {

// The standard lets hardware_concurrency return 0 when the number is unknown, so one core is the
// least assumed.
unsigned Cores() { return std::max(1u, std::thread::hardware_concurrency()); }

// Zero or a negative count means one job per core: on 8 cores, 0 and -1 both give 8, while 3 stays
// 3.
std::size_t JobsOf(int jobs) { return jobs <= 0 ? Cores() : static_cast<std::size_t>(jobs); }

}  // namespace

PartFrames::PartFrames(Reader& reader, long long begin, double endMs, int jobs) {
    py::gil_scoped_release unlocked;
    reader.WithLibraryReader([&](Im2vFile3* first) {
        QETHostKit::PictureParts::Options options;
        options.jobs = JobsOf(jobs);
        options.begin = begin;
        options.endMs = endMs;
        // Two bytes per pixel, so 720x576 gives 829,440; the cast makes the whole product 64-bit.
        options.pictureBytes = 2 * static_cast<std::int64_t>(reader.Width()) * reader.Height();
        options.shareCores = true;
        options.pulldown = reader.AskedPulldown();
        parts_ = QETHostKit::PictureParts::Start(first, reader.Path(), std::move(options));
    });
}

std::optional<Frame> PartFrames::Next() {
    // Null both when Start gave no run and once the end was reached, so further calls keep
    // returning nothing.
    if (!parts_) return std::nullopt;
    py::gil_scoped_release unlocked;
    QETHostKit::PartPicture picture;
    // A picture that yields no frame is passed over and does not end the run.
    while (parts_->Next(&picture))
        if (std::optional<Frame> frame = Frame::FromVideo(picture.video.get(), picture.number)) return frame;
    parts_.reset();
    return std::nullopt;
}

py::array_t<std::uint8_t> BatchRgb(Reader& reader, const std::vector<long long>& numbers,
                                   const std::vector<std::size_t>& rows, std::size_t count, int jobs) {
    // The workers write through a raw pointer at offsets computed from rows, so both checks come
    // before any decoding. With count 4, row 3 is accepted and row 4 refused.
    if (rows.size() != numbers.size() ||
        std::any_of(rows.begin(), rows.end(), [&](std::size_t r) { return r >= count; }))
        throw py::value_error("a row for each picture, within the array");
    const int width = reader.Width(), height = reader.Height();
    py::array_t<std::uint8_t> out({static_cast<py::ssize_t>(count), static_cast<py::ssize_t>(height),
                                   static_cast<py::ssize_t>(width), py::ssize_t{3}});
    std::uint8_t* dst = out.mutable_data();
    const std::size_t rgbBytes = static_cast<std::size_t>(width) * height * 3;
    // The first picture, in order, that could not be read or has another size.
    std::mutex faultMutex;
    // One past the last index stands for no fault; whatever index is recorded is lower.
    std::size_t faultAt = numbers.size();
    std::string fault;
    bool sizeFault = false;
    std::optional<Failure> libraryFault;  // a reader's failure (the file changed since it was opened)
    {
        py::gil_scoped_release unlocked;
        QETHostKit::ReaderRecipe recipe;
        std::vector<QETHostKit::PartEntry> entries;
        std::int64_t count = -1;
        reader.WithLibraryReader([&](Im2vFile3* first) {
            QETHostKit::ReadRecipe(first, reader.Path(), reader.AskedPulldown(), &recipe);
            QETHostKit::ReadPartEntries(first, &entries, &count);
        });
        const std::size_t workers = std::min(JobsOf(jobs), numbers.size());
        // Must precede the run below, because the workers open their readers from this recipe.
        QETHostKit::ShareDecoderThreads(&recipe, workers);
        // One part per entry's stretch that holds wanted pictures: one reader
        // going on to a picture in a later stretch starts again at its entry
        // too, so these parts cost what one reader's reading does, and their
        // number evens out the workers' loads.
        std::vector<std::pair<std::size_t, std::size_t>> parts;  // [first, last) of numbers
        for (std::size_t i = 0; i < numbers.size();) {
            // The first entry beyond numbers[i] ends the stretch. With entries at 0, 12 and 24 and
            // numbers 3, 7, 12, 30, the parts are [0, 2), [2, 3) and [3, 4). That entry's picture
            // is greater than numbers[i], so next is always past i and the loop advances. Both
            // lists must be ascending for the binary searches.
            const auto after =
                std::upper_bound(entries.begin(), entries.end(), numbers[i],
                                 [](long long n, const QETHostKit::PartEntry& e) { return n < e.picture; });
            const auto last =
                after == entries.end()
                    ? numbers.end()
                    : std::lower_bound(numbers.begin() + static_cast<std::ptrdiff_t>(i), numbers.end(), after->picture);
            const auto next = static_cast<std::size_t>(last - numbers.begin());
            parts.emplace_back(i, next);
            i = next;
        }
        // One slot per worker, opened at its first part and kept for later ones; a worker touches
        // only its own slot, so no lock is needed.
        std::vector<ComPtr<Im2vFile3>> readers(workers);
        const auto record = [&](std::size_t i, std::string why, bool ofSize,
                                std::optional<Failure> failure = std::nullopt) {
            std::lock_guard<std::mutex> lock(faultMutex);
            // The lowest index wins whatever order the workers report in: after faults at 7 and 3,
            // one at 5 is ignored.
            if (i >= faultAt) return;
            faultAt = i;
            fault = std::move(why);
            sizeFault = ofSize;
            libraryFault = std::move(failure);
        };
        // Each picture goes straight into the array, so nothing waits in
        // memory and every part may be in flight.
        QETHostKit::OrderedParts<int> run(
            parts.size(), workers, parts.size(),
            [&](std::size_t worker, std::size_t part, const auto& emit) {
                ComPtr<Im2vFile3>& r = readers[worker];
                if (!r) {
                    if (const HRESULT hr = QETHostKit::OpenFromRecipe(recipe, &r); FAILED(hr)) {
                        record(parts[part].first, "", false, TakeFailure(hr, reader.Path()));
                        return;
                    }
                }
                ComPtr<IQETm2vPictureAccess> access;
                r->QueryInterface(IID_IQETm2vPictureAccess, access.put_void());
                for (std::size_t i = parts[part].first; i < parts[part].second; ++i) {
                    const long long n = numbers[i];
                    LONGLONG next = -1;
                    DOUBLE start = 0;
                    if (!access) break;
                    // Seeks only when the reader does not already stand at n. For 5, 6, 9 the step
                    // from 5 to 6 just reads on, while 9 needs a seek.
                    if ((access->GetNextPicture(&next, &start) != S_OK || next != n) &&
                        access->SeekPicture(n) != S_OK) {
                        // The failed seek is reported by the empty text, which becomes an
                        // IndexError below, so the library's own error description is dropped.
                        QETHostKit::TakeErrorDescription();
                        record(i, "", false);
                        return;
                    }
                    ComPtr<IUnknown> video;
                    if (const HRESULT hr = r->ReadVideo(video.put()); FAILED(hr)) {
                        record(i, "", false, TakeFailure(hr, reader.Path()));
                        return;
                    }
                    std::optional<Frame> frame = Frame::FromVideo(video.get(), n);
                    if (!frame) {
                        record(i, "", false);
                        return;
                    }
                    // The array row has room for exactly width x height, so a picture of another
                    // size cannot go into it.
                    if (frame->Width() != width || frame->Height() != height) {
                        record(i,
                               "picture " + std::to_string(n) + " is " + std::to_string(frame->Width()) + "x" +
                                   std::to_string(frame->Height()) + ", not like the others",
                               true);
                        return;
                    }
                    if (!frame->ConvertRaw(dst + rows[i] * rgbBytes, QETHostKit::PixelLayout::kRgb24, width, height)) {
                        record(i, "libswscale refused the conversion", false);
                        return;
                    }
                    // The 0 is only a token that a picture is done, since the pixels are already
                    // in the array.
                    if (!emit(0)) return;
                }
            },
            // Each reader closes on its worker's thread, side by side.
            [&](std::size_t worker) { readers[worker].reset(); });
        while (run.Next()) {
        }
    }
    // The GIL is held again here, as raising needs. The order matters: a library failure is
    // recorded with empty text too, so it must be tested before the fallback to IndexError.
    if (faultAt < numbers.size()) {
        if (libraryFault) Raise(*libraryFault);
        if (sizeFault) throw py::value_error(fault);
        if (!fault.empty()) throw std::runtime_error(fault);
        throw py::index_error("no picture " + std::to_string(numbers[faultAt]) + " (the stream has " +
                              std::to_string(reader.PictureCount()) + ")");
    }
    return out;
}

std::vector<long long> EntryPictures(Reader& reader) {
    py::gil_scoped_release unlocked;
    std::vector<QETHostKit::PartEntry> entries;
    std::int64_t count = -1;
    reader.WithLibraryReader([&](Im2vFile3* r) { QETHostKit::ReadPartEntries(r, &entries, &count); });
    std::vector<long long> numbers;
    // Neighbouring entries with the same picture number collapse into one: 0, 12, 12, 24 gives 0,
    // 12, 24.
    for (const QETHostKit::PartEntry& e : entries)
        if (numbers.empty() || numbers.back() != e.picture) numbers.push_back(e.picture);
    return numbers;
}

}  // namespace qetpy
