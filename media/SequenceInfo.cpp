/*
 * Decodes the fixed-layout fields of a sequence header and its two MPEG-2 extensions, then derives
 * frame rate, display shape and bit rate from them. The header must be parsed first: it resets the
 * extension fields to MPEG-1 values, and the sequence extension then adds high bits to sizes
 * already stored. The derived values depend on the mpeg2 flag that this extension sets.
 */
#include "media/SequenceInfo.h"

#include <limits>

extern "C" {
#include <libavutil/rational.h>
}

#include "media/BitReader.h"
#include "syntax/StartCodes.h"

namespace QETMedia {

using namespace QETSyntax;

namespace {

bool HasCode(const std::uint8_t* p, std::size_t n, std::uint8_t code) {
    return n >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == code;
}

// A zero or negative term gives 0/0, which callers read as no ratio; otherwise both results fit in
// 32 bits.
void Reduce(std::int64_t num, std::int64_t den, std::int32_t* outNum, std::int32_t* outDen) {
    int rn = 0, rd = 0;
    if (num > 0 && den > 0) av_reduce(&rn, &rd, num, den, std::numeric_limits<std::int32_t>::max());
    *outNum = rn;
    *outDen = rd;
}

}  // namespace

bool SequenceInfo::ParseSequenceHeader(const std::uint8_t* p, std::size_t n) {
    // Twelve bytes are the start code plus 8 payload bytes; the 50 bits read below lie within
    // them.
    if (!HasCode(p, n, kSequenceHeaderCode) || n < 12) return false;
    BitReader r(p + 4, n - 4);
    width = r.Read(12);
    height = r.Read(12);
    aspectCode = r.Read(4);
    frameRateCode = r.Read(4);
    bitRateValue = r.Read(18);
    mpeg2 = false;
    profileLevel = 0;
    progressiveSequence = true;
    chromaFormat = 1;
    lowDelay = false;
    frameRateExtN = frameRateExtD = 0;
    displayWidth = displayHeight = 0;
    return true;
}

bool SequenceInfo::ParseSequenceExtension(const std::uint8_t* p, std::size_t n) {
    // Ten bytes are exact: 4 for the start code and 6 for the 48 bits read below.
    if (!HasCode(p, n, kExtensionStartCode) || n < 10) return false;
    BitReader r(p + 4, n - 4);
    if (r.Read(4) != kSequenceExtensionId) return false;
    profileLevel = r.Read(8);
    progressiveSequence = r.Read(1) != 0;
    chromaFormat = r.Read(2);
    // The header holds the low 12 bits and the extension the top 2, so a stored 0 with extension
    // bits 1 gives 4096. Masking first makes a repeated extension replace the high bits.
    width = (width & 0xFFF) | (r.Read(2) << 12);
    height = (height & 0xFFF) | (r.Read(2) << 12);
    bitRateValue = (bitRateValue & 0x3FFFF) | (r.Read(12) << 18);
    r.Read(1);  // marker
    r.Read(8);  // vbv_buffer_size_extension
    lowDelay = r.Read(1) != 0;
    frameRateExtN = r.Read(2);
    frameRateExtD = r.Read(5);
    mpeg2 = true;
    return true;
}

bool SequenceInfo::ParseSequenceDisplayExtension(const std::uint8_t* p, std::size_t n) {
    if (!HasCode(p, n, kExtensionStartCode) || n < 5) return false;
    BitReader r(p + 4, n - 4);
    if (r.Read(4) != kSequenceDisplayExtensionId) return false;
    r.Read(3);                  // video_format
    if (r.Read(1)) r.Skip(24);  // colour_description
    std::uint32_t w = r.Read(14);
    r.Read(1);  // marker
    std::uint32_t h = r.Read(14);
    // The size is stored after this check, so a truncated extension leaves the earlier display
    // size untouched.
    if (r.Overrun()) return false;
    displayWidth = w;
    displayHeight = h;
    return true;
}

void SequenceInfo::FrameRate(std::int32_t* num, std::int32_t* den) const {
    static constexpr std::int32_t kNum[9] = {25, 24000, 24, 25, 30000, 30, 50, 60000, 60};
    static constexpr std::int32_t kDen[9] = {1, 1001, 1, 1, 1001, 1, 1, 1001, 1};
    // Entry 0 is the 25/1 fallback, and the extension's factors are not applied to it. Code 4 with
    // factors 1 and 0 gives 60000/1001.
    std::uint32_t code = (frameRateCode >= 1 && frameRateCode <= 8) ? frameRateCode : 0;
    std::int64_t n = kNum[code], d = kDen[code];
    if (mpeg2 && code != 0) {
        n *= frameRateExtN + 1;
        d *= frameRateExtD + 1;
    }
    Reduce(n, d, num, den);
}

void SequenceInfo::DisplayAspect(std::int32_t* num, std::int32_t* den) const {
    *num = *den = 0;
    if (width == 0 || height == 0) return;
    if (mpeg2) {
        switch (aspectCode) {
            case 1: {
                // Square samples: the displayed area's own shape.
                std::uint32_t w = displayWidth ? displayWidth : width;
                std::uint32_t h = displayHeight ? displayHeight : height;
                Reduce(w, h, num, den);
                return;
            }
            case 2:
                *num = 4;
                *den = 3;
                return;
            case 3:
                *num = 16;
                *den = 9;
                return;
            case 4:
                *num = 221;
                *den = 100;
                return;
            default:
                return;
        }
    }
    // MPEG-1 gives the sample's height-to-width ratio, in 1/10000.
    static constexpr std::int32_t kPelAspect[15] = {0,    10000, 6735,  7031,  7615,  8055,  8437, 8935,
                                                    9157, 9815,  10255, 10695, 10950, 11575, 12015};
    if (aspectCode < 1 || aspectCode > 14) return;
    // For 352x288 and code 8 this is 3520000 / 2637216, about 1.335.
    Reduce(static_cast<std::int64_t>(width) * 10000, static_cast<std::int64_t>(height) * kPelAspect[aspectCode], num,
           den);
}

std::int32_t SequenceInfo::BitsPerSecond() const {
    if (!mpeg2 && bitRateValue == 0x3FFFF) return 0;
    // With 30 bits the product can pass 32 bits, so it is formed in 64 and clamped: 37500 gives
    // 15000000, while 5368710 already hits the limit.
    std::int64_t bps = static_cast<std::int64_t>(bitRateValue) * 400;
    return bps > std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                          : static_cast<std::int32_t>(bps);
}

}  // namespace QETMedia
