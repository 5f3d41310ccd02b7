// The field structure of one coded picture, read from its picture coding
// extension (MPEG-2); MPEG-1 pictures are frames.
#pragma once

#include <cstddef>
#include <cstdint>

namespace QETHostKit {

struct PictureCoding {
    enum Structure { kFrame, kTopField, kBottomField } structure = kFrame;
    bool topFieldFirst = false;
    bool repeatFirstField = false;
    bool progressiveFrame = true;
};

PictureCoding ReadPictureCoding(const std::uint8_t* data, std::size_t length);

// "frame", "top_field", "bottom_field"
const char* StructureName(PictureCoding::Structure s);

// "I", "P", "B" or "D" for a picture type code of the frame object; null for
// any other code.
const char* PictureTypeName(long type);

}  // namespace QETHostKit
