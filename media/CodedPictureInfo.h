// What the decoder needs to know of one compressed frame (the headers before a
// coded picture and the picture itself): its coding type, whether it is a
// field, and whether its group of pictures is open.
#pragma once

#include <cstddef>
#include <cstdint>

#include "syntax/HeaderFields.h"

namespace QETMedia {

constexpr unsigned kPictureStructureTopField = 1;
constexpr unsigned kPictureStructureBottomField = 2;
constexpr unsigned kPictureStructureFrame = 3;

struct CodedPictureInfo {
    unsigned type = 0;  // 1..4; 0 when the bytes hold no counted picture
    unsigned temporalReference = 0;
    unsigned structure = kPictureStructureFrame;  // MPEG-1 pictures are frames
    bool topFieldFirst = false;
    bool repeatFirstField = false;
    bool hasSequenceHeader = false;
    QETSyntax::SequenceFields sequenceFields;  // of the last sequence header, when there is one
    // The sequence extension after it: an MPEG-2 sequence, and its
    // progressive_sequence.
    bool hasSequenceExtension = false;
    bool progressiveSequence = false;
    bool hasGroupHeader = false;
    bool closedGop = false;
    bool brokenLink = false;
    bool endsSequence = false;  // the bytes end with a sequence end code (zero stuffing aside)

    bool IsField() const { return structure != kPictureStructureFrame; }
    bool operator==(const CodedPictureInfo&) const = default;
    // The B-pictures that follow this one in its group before the next
    // reference picture may be predicted from pictures before it.  This is
    // libavcodec's own test (closed_gop alone), so that a decoder starting
    // here decodes exactly the leading pictures libavcodec would.
    bool OpenGroup() const { return !hasGroupHeader || !closedGop; }
};

// Reads the headers of one frame's bytes, from its first start code to its
// first slice.
CodedPictureInfo ParseCodedPicture(const std::uint8_t* p, std::size_t n);

}  // namespace QETMedia
