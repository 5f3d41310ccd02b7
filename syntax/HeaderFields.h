// The few header fields read anywhere in the project, at a start code found in
// a buffer.  p points at the first 00 of the start code and n bytes from there
// on are readable; a field that lies past them is not read (false).
#pragma once

#include <cstddef>
#include <cstdint>

#include "syntax/StartCodes.h"

namespace QETSyntax {

// picture_coding_type values; 1..4 are pictures, the others are ignored.
constexpr unsigned kPictureTypeI = 1;
constexpr unsigned kPictureTypeP = 2;
constexpr unsigned kPictureTypeB = 3;
constexpr unsigned kPictureTypeD = 4;

// picture_structure of the picture coding extension.
constexpr unsigned kTopField = 1;
constexpr unsigned kBottomField = 2;
constexpr unsigned kFramePicture = 3;

// Bytes from a start code's first byte to the last header byte read here
// (the picture coding extension's progressive_frame).
constexpr std::size_t kHeaderReach = 9;

struct PictureHeader {
    unsigned type = 0;               // picture_coding_type
    unsigned temporalReference = 0;  // 10 bits
};

// Picture header: temporal_reference (10 bits), picture_coding_type (3 bits).
inline bool ReadPictureHeader(const std::uint8_t* p, std::size_t n, PictureHeader* out) {
    if (n < 6) return false;
    out->temporalReference = (unsigned(p[4]) << 2) | (p[5] >> 6);
    out->type = (p[5] >> 3) & 7;
    return true;
}

// Sequence header: frame_rate_code, the low nibble of byte 7.
inline bool ReadFrameRateCode(const std::uint8_t* p, std::size_t n, unsigned* code) {
    if (n < 8) return false;
    *code = p[7] & 0x0F;
    return true;
}

// Sequence header: horizontal_size, vertical_size and aspect_ratio_information
// (bytes 4 to 7 without the frame_rate_code).
struct SequenceFields {
    std::uint8_t bytes[4] = {};
    bool operator==(const SequenceFields&) const = default;
};

inline bool ReadSequenceFields(const std::uint8_t* p, std::size_t n, SequenceFields* out) {
    if (n < 8) return false;
    out->bytes[0] = p[4];
    out->bytes[1] = p[5];
    out->bytes[2] = p[6];
    out->bytes[3] = p[7] & 0xF0;
    return true;
}

// libavcodec starts afresh at a sequence header of another picture size or
// aspect ratio: the reference picture it holds is never given out, nor are
// the leading B-pictures of an open group that follows.  Fed every sequence
// header in stream order, this tells when that happens.
class DecoderRestartRule {
public:
    bool OnSequenceHeader(const SequenceFields& fields) {
        const bool restart = known_ && !(fields == last_);
        last_ = fields;
        known_ = true;
        return restart;
    }

private:
    bool known_ = false;
    SequenceFields last_;
};

// The pictures such a restart loses, fed every sequence header and every
// picture (not the second field of a pair) that libavcodec is given, in
// stream order: after a restart, the B-pictures that follow the next intra
// picture, when its group is open, up to the next reference picture.
class DecoderRestartLoss {
public:
    // True when the decoder starts afresh here: the reference picture it
    // holds is lost too.
    bool OnSequenceHeader(const SequenceFields& fields) {
        const bool restart = rule_.OnSequenceHeader(fields);
        pending_ = pending_ || restart;
        return restart;
    }
    // Whether the decoder gives the picture out.
    bool OnPicture(bool reference, bool intra, bool openGroup) {
        if (reference) leadingLost_ = false;
        if (intra && pending_) {
            pending_ = false;
            leadingLost_ = openGroup;
        }
        return reference || !leadingLost_;
    }

private:
    DecoderRestartRule rule_;
    bool pending_ = false;  // until the next intra picture
    bool leadingLost_ = false;
};

struct GroupFlags {
    bool closed = false;
    bool brokenLink = false;
};

// Group of pictures header: time_code (25 bits), closed_gop, broken_link.
inline bool ReadGroupFlags(const std::uint8_t* p, std::size_t n, GroupFlags* out) {
    if (n < 8) return false;
    out->closed = (p[7] >> 6) & 1;
    out->brokenLink = (p[7] >> 5) & 1;
    return true;
}

// extension_start_code_identifier of an extension start code, or 0.
inline unsigned ExtensionId(const std::uint8_t* p, std::size_t n) {
    if (n < 5 || p[3] != kExtensionStartCode) return 0;
    return p[4] >> 4;
}

struct PictureCoding {
    unsigned structure = kFramePicture;
    bool topFieldFirst = false;
    bool repeatFirstField = false;
    // f_code[s][t]: forward horizontal, forward vertical, backward horizontal,
    // backward vertical; 15 marks a direction the picture does not use.
    std::uint8_t fCode[4] = {15, 15, 15, 15};
};

// Picture coding extension: f_codes (16 bits), intra_dc_precision (2),
// picture_structure (2), top_field_first, frame_pred_frame_dct,
// concealment_motion_vectors, q_scale_type, intra_vlc_format,
// alternate_scan, repeat_first_field.
inline bool ReadPictureCoding(const std::uint8_t* p, std::size_t n, PictureCoding* out) {
    if (n < 8 || ExtensionId(p, n) != kPictureCodingExtensionId) return false;
    const unsigned structure = p[6] & 3;
    out->structure = structure == 0 ? kFramePicture : structure;
    out->topFieldFirst = (p[7] >> 7) & 1;
    out->repeatFirstField = (p[7] >> 1) & 1;
    out->fCode[0] = p[4] & 0x0F;
    out->fCode[1] = p[5] >> 4;
    out->fCode[2] = p[5] & 0x0F;
    out->fCode[3] = p[6] >> 4;
    return true;
}

// Picture coding extension: progressive_frame, the byte after
// repeat_first_field's.
inline bool ReadProgressiveFrame(const std::uint8_t* p, std::size_t n, bool* progressive) {
    if (n < 9 || ExtensionId(p, n) != kPictureCodingExtensionId) return false;
    *progressive = (p[8] >> 7) & 1;
    return true;
}

// A header type the decoder takes as it is.
constexpr bool IsDecodedHeaderType(unsigned type) { return type >= kPictureTypeI && type <= kPictureTypeB; }

// The type libavcodec decodes a picture as.  It rejects a header type other
// than I, P or B; when a picture coding extension follows (MPEG-2) it takes
// the type the f_codes imply instead and decodes the picture.  Without one
// (coding null) a D-picture stays one and any other such picture is no
// picture (0): its slices are passed over.
inline unsigned DecodedPictureType(unsigned headerType, const PictureCoding* coding) {
    if (IsDecodedHeaderType(headerType)) return headerType;
    if (!coding) return headerType == kPictureTypeD ? kPictureTypeD : 0;
    if (coding->fCode[2] != 15 || coding->fCode[3] != 15) return kPictureTypeB;
    return coding->fCode[0] == 15 && coding->fCode[1] == 15 ? kPictureTypeI : kPictureTypeP;
}

// Sequence extension: profile_and_level (8 bits), progressive_sequence.
inline bool ReadProgressiveSequence(const std::uint8_t* p, std::size_t n, bool* progressive) {
    if (n < 6 || ExtensionId(p, n) != kSequenceExtensionId) return false;
    *progressive = (p[5] >> 3) & 1;
    return true;
}

}  // namespace QETSyntax
