// A run of pictures, from picture `begin` on, decoded by several readers side
// by side: planned into parts at entries (PicturePartPlan), each read by a
// reader opened like the first one (PartReaders), the pictures handed on in
// order through OrderedParts.  Pictures by number are exact from any entry,
// so the pictures are those one reader delivers reading on from `begin`.  A
// run stops at the end of the stream or at the first picture whose time is
// endMs or later.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "QETm2vFile3.h"
#include "hostkit/DamageTally.h"

namespace QETHostKit {

// What the host makes of a picture on its reader's thread (a digest, packed
// bytes, RGB), so that the part readers do that work side by side too.  It
// may let the picture itself go (reset *video) once it has what it needs.
struct PicturePayload {
    virtual ~PicturePayload() = default;
};
using PreparePicture = std::function<std::unique_ptr<PicturePayload>(ComPtr<IUnknown>* video)>;

struct PartPicture {
    ComPtr<IUnknown> video;
    double timeMs = 0;                        // the reader's time before ReadVideo
    LONGLONG number = -1;                     // the picture's number, -1 unknown
    double pictureStartMs = 0;                // where the picture itself starts
    LONGLONG pts = -1;                        // the container's time stamp, -1 none
    std::unique_ptr<PicturePayload> payload;  // from PreparePicture, when given
    // "0xXXXXXXXX message" when the reader failed instead of delivering (the
    // file changed since it was opened); "" at a plain end.
    std::string failure;
};

// One step of sequential reading: false at endMs, the end of the stream or a
// failure (picture->failure says which).
bool ReadPartPicture(Im2vFile3* reader, double endMs, const PreparePicture& prepare, PartPicture* picture);

class PictureParts {
public:
    struct Options {
        std::size_t jobs = 1;
        std::int64_t begin = 0;            // the first picture
        std::uint64_t limit = UINT64_MAX;  // pictures at most
        double endMs = 0;                  // +infinity for none
        std::int64_t pictureBytes = 0;     // a decoded picture's size, for the memory in flight
        // The first reader reads the first part from where it stands (its next
        // picture is begin); else a part reader reads it too.
        bool firstReadsFirstPart = false;
        // The pulldown mode the first reader was asked for before it opened
        // ("" for the mode it reads as now): the part readers ask for it too,
        // to attach to the same shared index (ReaderRecipe::pulldown).
        std::string pulldown;
        // Part readers of a first reader on automatic slice threads take a
        // share of the cores each (ShareDecoderThreads).
        bool shareCores = false;
        PreparePicture prepare;
    };

    // A run over part readers of first's file (at path), or nothing when one
    // reader is the way: one job, an index without picture numbers,
    // compressed delivery (in coding order, which the numbers do not
    // follow), or fewer than two parts.
    static std::unique_ptr<PictureParts> Start(Im2vFile3* first, const std::string& path, Options options);

    ~PictureParts();
    PictureParts(const PictureParts&) = delete;
    PictureParts& operator=(const PictureParts&) = delete;

    // The next picture, or false at the end of the run.
    bool Next(PartPicture* picture);
    // Why a part reader could not be opened or failed to read (the run ended
    // at its part); "" when all opened and read.
    std::string Failure();
    // The part readers' damage tallies added up (the first reader's is its
    // own), once they have all closed: the run ends here.
    DamageTally Damage();

private:
    class Run;
    explicit PictureParts(std::unique_ptr<Run> run);
    std::unique_ptr<Run> run_;
};

}  // namespace QETHostKit
