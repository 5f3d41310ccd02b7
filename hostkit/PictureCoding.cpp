/*
 * Scans a coded picture's bytes for the MPEG-2 picture coding extension, takes the field flags
 * from it, and turns structures and picture types into names. Without an extension before the
 * first slice the defaults stand: a progressive frame.
 */
#include "hostkit/PictureCoding.h"

#include "QETm2vFile3/MediaInterfaces.h"

namespace QETHostKit {

PictureCoding ReadPictureCoding(const std::uint8_t* data, std::size_t length) {
    PictureCoding coding;
    if (!data) return coding;
    // The furthest byte read is i + 8. Adding 9 to i, rather than taking it from length, keeps
    // short input from wrapping round.
    for (std::size_t i = 0; i + 9 <= length; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) continue;
        // The first slice ends the picture's headers.
        if (data[i + 3] >= 0x01 && data[i + 3] <= 0xAF) break;
        // 0xB5 starts any extension; the high four bits of the next byte tell which, and 8 is
        // picture coding.
        if (data[i + 3] != 0xB5 || (data[i + 4] >> 4) != 8) continue;
        switch (data[i + 6] & 3) {
            case 1:
                coding.structure = PictureCoding::kTopField;
                break;
            case 2:
                coding.structure = PictureCoding::kBottomField;
                break;
            // 3 is a frame picture; the reserved 0 is treated alike.
            default:
                coding.structure = PictureCoding::kFrame;
                break;
        }
        coding.topFieldFirst = (data[i + 7] & 0x80) != 0;
        coding.repeatFirstField = (data[i + 7] & 0x02) != 0;
        coding.progressiveFrame = (data[i + 8] & 0x80) != 0;
        break;
    }
    return coding;
}

const char* StructureName(PictureCoding::Structure s) {
    switch (s) {
        case PictureCoding::kTopField:
            return "top_field";
        case PictureCoding::kBottomField:
            return "bottom_field";
        default:
            return "frame";
    }
}

const char* PictureTypeName(long type) {
    switch (type) {
        case QET_PICTURE_I:
            return "I";
        case QET_PICTURE_P:
            return "P";
        case QET_PICTURE_B:
            return "B";
        case QET_PICTURE_D:
            return "D";
        default:
            return nullptr;
    }
}

}  // namespace QETHostKit
