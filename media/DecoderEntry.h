// Which coded pictures the video decoder hands libavcodec after a fresh start
// (Start, Reset, a sequence end): none until an intra picture (D-pictures
// aside, and every picture when asked not to wait), and, when that picture's
// group of pictures is open, none of the B-pictures before the next
// reference picture, which would be predicted from pictures before the
// start.  A second field goes the way of its first.  A decoder that only
// times pictures follows the same rule, so that both give out the same ones.
#pragma once

#include "QETm2vFile3/ComBase.h"
#include "media/CodedPictureInfo.h"

namespace QETMedia {

// PutFrame flag: decode nothing of this B-picture and give out nothing for it.
constexpr LONG kPutFrameDiscard = 1;
// PutFrame flag: decode this picture even when no intra picture came since
// Start or Reset, as libavcodec does at the start of a stream (predicting
// from a grey picture): for a stream that has nowhere better to start.
constexpr LONG kPutFrameNoWait = 2;

class CDecoderEntry {
public:
    struct Fate {
        bool secondField = false;  // the second field of the picture before
        bool drop = false;         // not given to libavcodec at all
        bool discard = false;      // given, to read its headers, and passed over
    };

    // One coded picture in stream order, with its PutFrame flags.
    Fate OnPicture(const CodedPictureInfo& info, LONG flags);
    // A sequence end: the next sequence starts without references.
    void OnSequenceEnd() {
        entry_ = Entry::WaitIntra;
        secondFieldDue_ = false;
    }
    void Reset() { *this = CDecoderEntry(); }

private:
    enum class Entry { WaitIntra, LeadingB, Running };
    Entry entry_ = Entry::WaitIntra;
    bool secondFieldDue_ = false;  // the last picture was a first field
    bool dropping_ = false;        // ... and it was dropped
    bool discarding_ = false;      // ... and it was passed over
};

}  // namespace QETMedia
