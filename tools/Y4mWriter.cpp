/*
 * Writes decoded pictures as a YUV4MPEG2 stream. ShapeOf gathers size, rate, aspect and chroma,
 * Y4mHeader turns them into the header line, and Write sends that line ahead of the first picture
 * and a FRAME line ahead of each one. Write also remembers the header's size and chroma and
 * refuses pictures that differ, as the single header has to describe them all.
 */
#include "tools/Y4mWriter.h"

#include <cstdint>
#include <numeric>

namespace qetm2v {

namespace {

struct StreamShape {
    LONG width = 0, height = 0, chroma = 0;
    LONG rateNum = 0, rateDen = 0;
    LONG aspectNum = 0, aspectDen = 0;  // display aspect
    bool interlaced = false;
    bool mpeg1 = false;
};

// The format object is asked first. Size and chroma it does not usefully give, or a missing
// object, fall back to the first picture, while an unknown rate or aspect stays 0 for Y4mHeader to
// handle.
StreamShape ShapeOf(IUnknown* unknown, const DecodedPicture& first) {
    StreamShape s;
    ComPtr<IVideoFormat> format;
    if (unknown && SUCCEEDED(unknown->QueryInterface(IID_IVideoFormat, format.put_void())) && format) {
        DWORD code = 0;
        VARIANT_BOOL interlaced = VARIANT_FALSE;
        format->GetWidth(&s.width);
        format->GetHeight(&s.height);
        format->GetChromaFormat(&s.chroma);
        format->GetFrameRate(&s.rateNum, &s.rateDen);
        format->GetDisplayAspect(&s.aspectNum, &s.aspectDen);
        format->GetInterlaced(&interlaced);
        format->GetCompression(&code);
        s.interlaced = interlaced != VARIANT_FALSE;
        s.mpeg1 = code == QET_FOURCC_MPG1;
    }
    // Both sides are replaced together, so a width from one source is not paired with a height
    // from the other.
    if (s.width <= 0 || s.height <= 0) {
        s.width = first.Width();
        s.height = first.Height();
    }
    if (s.chroma < QET_CHROMA_420 || s.chroma > QET_CHROMA_444) s.chroma = first.Chroma();
    return s;
}

}  // namespace

std::string Y4mHeader(IUnknown* format, const DecodedPicture& first) {
    const StreamShape s = ShapeOf(format, first);
    std::string h = "YUV4MPEG2 W" + std::to_string(s.width) + " H" + std::to_string(s.height);
    // A rate of 30000/1001 is written exactly, as F30000:1001; without a rate, a 40 ms picture
    // gives F1000000:40000, which is 25 a second.
    if (s.rateNum > 0 && s.rateDen > 0) {
        h += " F" + std::to_string(s.rateNum) + ":" + std::to_string(s.rateDen);
    } else if (first.Duration() > 0.0) {
        // No rate in the format: the first picture's duration, in microseconds.
        h += " F1000000:" + std::to_string(static_cast<long long>(first.Duration() * 1000.0 + 0.5));
    } else {
        h += " F25:1";
    }
    // The first picture's field order stands for the whole stream, because the header is written
    // once.
    h += !s.interlaced ? " Ip" : first.TopFieldFirst() ? " It" : " Ib";
    if (s.aspectNum > 0 && s.aspectDen > 0) {
        // Sample aspect = display aspect * height / width.
        std::int64_t num = static_cast<std::int64_t>(s.aspectNum) * s.height;
        std::int64_t den = static_cast<std::int64_t>(s.aspectDen) * s.width;
        // For 720x576 at 4:3 the products are 4 * 576 = 2304 and 3 * 720 = 2160; their divisor 144
        // reduces them to A16:15.
        std::int64_t g = std::gcd(num, den);
        h += " A" + std::to_string(num / g) + ":" + std::to_string(den / g);
    } else {
        // 0:0 is the format's way of saying that the sample aspect is unknown.
        h += " A0:0";
    }
    switch (s.chroma) {
        // MPEG-1 sites 4:2:0 chroma between the samples, MPEG-2 beside the left one.
        case QET_CHROMA_420:
            h += s.mpeg1 ? " C420jpeg" : " C420mpeg2";
            break;
        case QET_CHROMA_422:
            h += " C422";
            break;
        case QET_CHROMA_444:
            h += " C444";
            break;
        default:
            // The empty string tells Write that no header can be made.
            return {};
    }
    return h + "\n";
}

bool Y4mWriter::Write(const DecodedPicture& picture, std::string* error) {
    const PlaneView planes[3] = {picture.Plane(0), picture.Plane(1), picture.Plane(2)};
    // Uses the picture's own planes and passes its holder along as keep; the other overload takes
    // planes from the caller under the same checks.
    return Write(picture, planes, Holding(picture.Holder()), error);
}

bool Y4mWriter::Write(const DecodedPicture& picture, const PlaneView* planes, std::shared_ptr<const void> keep,
                      std::string* error) {
    std::string head;
    if (!headerWritten_) {
        head = Y4mHeader(format_, picture);
        // Tested before any member changes, so a chroma format without a header leaves the writer
        // as it was.
        if (head.empty()) {
            *error = "the pictures' chroma format has no YUV4MPEG2 form";
            return false;
        }
        const StreamShape s = ShapeOf(format_, picture);
        width_ = s.width;
        height_ = s.height;
        chroma_ = s.chroma;
        headerWritten_ = true;
    }
    if (picture.Width() != width_ || picture.Height() != height_ || picture.Chroma() != chroma_) {
        *error = "picture size or chroma format changed within the stream (" + std::to_string(picture.Width()) + "x" +
                 std::to_string(picture.Height()) + "); YUV4MPEG2 holds one";
        return false;
    }
    // head is empty once the header has been made, so later pictures are preceded by the FRAME
    // line alone.
    if (!out_.Write(head + "FRAME\n", planes, 3, std::move(keep))) {
        *error = "writing the output failed";
        return false;
    }
    return true;
}

}  // namespace qetm2v
