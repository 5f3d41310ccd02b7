#include "media/CodedPictureInfo.h"

#include "media/StartCodes.h"

namespace QETMedia {

CodedPictureInfo ParseCodedPicture(const std::uint8_t* p, std::size_t n) {
    CodedPictureInfo info;
    if (!p) return info;
    std::size_t end = n;
    while (end > 4 && p[end - 1] == 0) --end;
    info.endsSequence = end >= 4 && p[end - 4] == 0 && p[end - 3] == 0 && p[end - 2] == 1 &&
                        p[end - 1] == kSequenceEndCode;
    bool inPicture = false;
    for (std::size_t i = FindStartCodePrefix(p, 0, n); i < n; i = FindStartCodePrefix(p, i + 1, n)) {
        std::uint8_t code = p[i + 3];
        if (!inPicture) {
            if (code == kSequenceHeaderCode) {
                info.hasSequenceHeader = true;
            } else if (code == kGroupStartCode) {
                info.hasGroupHeader = true;
                // time_code (25 bits), closed_gop, broken_link.
                if (i + 7 < n) {
                    info.closedGop = (p[i + 7] >> 6) & 1;
                    info.brokenLink = (p[i + 7] >> 5) & 1;
                }
            } else if (code == kPictureStartCode && i + 5 < n) {
                unsigned type = (p[i + 5] >> 3) & 7;
                if (type >= 1 && type <= 4) {
                    info.type = type;
                    info.temporalReference = (p[i + 4] << 2) | (p[i + 5] >> 6);
                    inPicture = true;
                }
            }
            continue;
        }
        if (code >= kSliceFirst && code <= kSliceLast) break;
        if (code == kExtensionStartCode && i + 7 < n && (p[i + 4] >> 4) == kPictureCodingExtensionId) {
            // f_codes (16 bits), intra_dc_precision (2), picture_structure (2), top_field_first (1).
            unsigned structure = p[i + 6] & 3;
            info.structure = structure == 0 ? kPictureStructureFrame : structure;
            info.topFieldFirst = (p[i + 7] >> 7) & 1;
            break;
        }
        if (code == kPictureStartCode || code == kSequenceHeaderCode || code == kGroupStartCode) break;
    }
    return info;
}

}  // namespace QETMedia
