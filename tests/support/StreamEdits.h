// Real encoders' streams edited into the damaged, odd or hostile inputs users
// meet: a few header bits or bytes changed, the rest as the encoder wrote it.
#pragma once

#include <cstddef>
#include <vector>

namespace qet_test {

using StreamBytes = std::vector<unsigned char>;

// Positions of the start codes 00 00 01 code.
std::vector<std::size_t> StartCodePositions(const StreamBytes& b, unsigned char code);

// Every intra picture's picture_coding_type set to predictive: a stream with
// no random-access entry, whose former intra pictures libavcodec decodes as
// damaged predictive ones.
StreamBytes IntraCodedAsPredictive(StreamBytes b);

// progressive_frame cleared in every picture coding extension of a
// progressive sequence: libavcodec logs an error for each picture and
// decodes it as the progressive frame it is.
StreamBytes InterlacedFlagInProgressiveSequence(StreamBytes b);

// The file cut halfway through the intra picture of its last entry, as a
// capture that stops mid-picture.
StreamBytes CutInsideLastIntraPicture(const StreamBytes& b);

// Every sequence header and sequence extension declaring width x height
// (at most 16383 each); the slices stay as they were.
StreamBytes DeclaredPictureSize(StreamBytes b, unsigned width, unsigned height);

}  // namespace qet_test
