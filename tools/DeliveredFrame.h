// What frames makes of a delivered frame on its reader's thread: the facts
// the frame gives about itself, and its bytes digested (the md5 of the packed
// planes, as ffmpeg -f framemd5 prints it, or of the compressed bytes) or
// kept, plane by plane, for an output that writes them whole.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "QETm2vFile3.h"
#include "hostkit/PictureCoding.h"
#include "hostkit/PictureParts.h"
#include "tools/DecodedPicture.h"

namespace qetm2v {

struct FrameFacts {
    double durationMs = 0;
    LONG pictureType = 0;  // QETPictureType, 0 unknown
    bool compressed = false;
    bool interlaced = false, topFieldFirst = false;  // decoded frames
    QETHostKit::PictureCoding coding;                // compressed frames
    bool entryStart = false;                         // compressed: an intra picture behind a sequence header
};

// What is made of the frame's bytes.
enum class FrameBytesUse { kNone, kDigest, kKeep };

struct DeliveredFrame : QETHostKit::PicturePayload {
    bool ok = false;  // the frame could be read
    FrameFacts facts;
    std::string md5;                // kDigest
    std::vector<PlaneView> planes;  // kKeep: Y, U, V, or the compressed bytes
    ComPtr<IUnknown> keep;          // holds the planes' bytes
};

// Takes *video when its planes are kept.
std::unique_ptr<DeliveredFrame> ReadDeliveredFrame(ComPtr<IUnknown>* video, bool compressed, FrameBytesUse use);

}  // namespace qetm2v
