// Helpers of the media tests: driving the parser and decoder over a file in a
// chosen buffer split, counting picture headers the way the index does, and
// digests of decoded pictures as ffmpeg's framemd5 computes them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "QETm2vFile3/ComPtr.h"
#include "QETm2vFile3/MediaInterfaces.h"

namespace media_test {

using Bytes = std::vector<std::uint8_t>;

// Sizes of the buffers in which a stream is handed over.
using Split = std::function<std::size_t(std::size_t index)>;
Split FixedSplit(std::size_t size);
Split RandomSplit(std::uint32_t seed, std::size_t maxSize);

// Picture headers with coding type 1..4, counted as the index scanner does
// over a file read in one piece.
std::size_t CountPictureHeaders(const Bytes& stream);

ComPtr<IMediaData> MakeBuffer(const std::uint8_t* data, std::size_t n);

struct ParsedFrame {
    Bytes bytes;
    LONG type = 0;
    LONG temporalReference = 0;
    double duration = 0.0;
    ComPtr<IUnknown> object;
};

// Feeds bytes in the given split, then EndOfStream; every frame in order.
std::vector<ParsedFrame> ParseAll(IStreamParser* parser, const Bytes& stream, const Split& split);

struct DecodedPicture {
    std::string md5;
    double duration = 0.0;
    LONG type = 0;
    LONG width = 0;
    LONG height = 0;
    LONG chroma = 0;
    double timeStamp = 0.0;
    SHORT marker = 0;
};

// framemd5's digest: the Y, U and V planes, each row of its width bytes.
std::string PictureMd5(IUncompressedVideoFrame* picture);
DecodedPicture Describe(IUnknown* picture);

// framemd5 digests without ffmpeg's scaling of later pictures to the first one's size.
std::vector<std::string> FrameMd5sUnscaled(const std::string& path);

// Parser + decoder over a whole stream, drained at the end.
std::vector<DecodedPicture> DecodeAll(const Bytes& stream, const Split& split, int threads = 1);

// Takes every picture the decoder has ready.
void CollectPictures(IVideoDecoder* decoder, std::vector<DecodedPicture>* out);

}  // namespace media_test
