// Reader.frames(jobs=N) and Reader.get_batch(jobs=N): pictures decoded by N
// readers of the file side by side, each opened like the Python reader's
// (attaching to its shared index), on threads of their own that never take
// the GIL.  Pictures by number are exact from any entry, so the results
// equal one reader's.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <memory>
#include <optional>
#include <vector>

#include "Frame.h"
#include "Reader.h"
#include "hostkit/PictureParts.h"

namespace qetpy {

// The pictures from number `begin` on, in order, until the end of the stream
// or the first one starting at endMs or later.
class PartFrames {
public:
    PartFrames(Reader& reader, long long begin, double endMs, int jobs);
    // Nothing at the end.  Waits with the GIL released.
    std::optional<Frame> Next();
    // False when the run is one reader's after all (see PictureParts::Start).
    bool Parallel() const { return parts_ != nullptr; }

private:
    std::unique_ptr<QETHostKit::PictureParts> parts_;
};

// The pictures numbered `numbers` (ascending, distinct, within the stream) as
// RGB in an array of shape (count, height, width, 3): numbers[k]'s goes to
// row rows[k], converted straight there (the other rows are left as they
// are).  Raises IndexError for a picture that cannot be read and ValueError
// for one of another size, as reading them one by one does.
pybind11::array_t<std::uint8_t> BatchRgb(Reader& reader, const std::vector<long long>& numbers,
                                         const std::vector<std::size_t>& rows, std::size_t count, int jobs);

// The number of the first picture of each entry, ascending: where chunks of
// pictures begin cheaply.  Empty without picture numbers.
std::vector<long long> EntryPictures(Reader& reader);

}  // namespace qetpy
