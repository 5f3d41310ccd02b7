/*
 * Turns a frame handed over by a reader into a record that stands by itself: its facts, and its
 * bytes digested, noted as plane views or ignored. ReadDeliveredFrame chooses the decoded or the
 * compressed reading by its flag, and both pass the bytes through one FrameBytes. The views copy
 * nothing, so the record takes over the video reference whenever it carries views; otherwise the
 * reference is released before the record is returned.
 */
#include "tools/DeliveredFrame.h"

#include <cstdio>

extern "C" {
#include <libavutil/md5.h>
#include <libavutil/mem.h>
}

#include "tools/HeadersBefore.h"

namespace qetm2v {

namespace {

// The bytes of one frame: digested, or noted plane by plane for the output
// to write whole, copying nothing here.
class FrameBytes {
public:
    // md5_ stays null unless a digest is asked for; Add and Md5 test for that, and av_free accepts
    // null.
    explicit FrameBytes(FrameBytesUse use) : use_(use), md5_(use == FrameBytesUse::kDigest ? av_md5_alloc() : nullptr) {
        if (md5_) av_md5_init(md5_);
    }
    ~FrameBytes() { av_free(md5_); }
    FrameBytes(const FrameBytes&) = delete;
    FrameBytes& operator=(const FrameBytes&) = delete;

    bool Wanted() const { return use_ != FrameBytesUse::kNone; }

    // Each row of width bytes, every stride bytes.
    void Add(const PlaneView& plane) {
        if (use_ == FrameBytesUse::kKeep) {
            planes_.push_back(plane);
            return;
        }
        // Just width bytes of each row are digested, so padding up to the stride cannot change the
        // md5.
        for (LONG row = 0; md5_ && row < plane.height; ++row)
            av_md5_update(md5_, plane.data + static_cast<std::ptrdiff_t>(row) * plane.stride,
                          static_cast<std::size_t>(plane.width));
    }
    std::vector<PlaneView> TakePlanes() { return std::move(planes_); }
    std::string Md5() {
        if (!md5_) return {};
        std::uint8_t digest[16];
        av_md5_final(md5_, digest);
        // 32 digits and a terminator: each snprintf writes two digits and a null that the next one
        // overwrites, the last null landing in hex[32].
        char hex[33];
        for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
        return hex;
    }

private:
    FrameBytesUse use_;
    AVMD5* md5_;
    std::vector<PlaneView> planes_;
};

// Packed planes: each row of a plane's visible width, Y then U then V.
bool ReadPicture(IUnknown* video, FrameBytes& bytes, FrameFacts* facts) {
    ComPtr<IUncompressedVideoFrame> picture;
    if (FAILED(video->QueryInterface(IID_IUncompressedVideoFrame, picture.put_void())) || !picture) return false;
    picture->GetDuration(&facts->durationMs);
    picture->GetPictureType(&facts->pictureType);
    VARIANT_BOOL interlaced = VARIANT_FALSE, tff = VARIANT_FALSE;
    picture->GetInterlaced(&interlaced, &tff);
    facts->interlaced = interlaced != VARIANT_FALSE;
    facts->topFieldFirst = tff != VARIANT_FALSE;
    // The facts are complete by now, so without a use for the bytes the planes are not fetched at
    // all.
    if (!bytes.Wanted()) return true;
    for (LONG plane = 0; plane < 3; ++plane) {
        PlaneView view;
        if (FAILED(picture->GetPlane(plane, &view.data, &view.stride, &view.width, &view.height)) || !view.data)
            return false;
        bytes.Add(view);
    }
    return true;
}

bool ReadCompressed(IUnknown* video, FrameBytes& bytes, FrameFacts* facts) {
    ComPtr<ICompressedVideoFrame> frame;
    if (FAILED(video->QueryInterface(IID_ICompressedVideoFrame, frame.put_void())) || !frame) return false;
    facts->compressed = true;
    frame->GetDuration(&facts->durationMs);
    frame->GetPictureType(&facts->pictureType);
    const BYTE* data = nullptr;
    LONG length = 0;
    // A null pointer is accepted for a picture without bytes; a length of zero or less then counts
    // as size 0.
    if (FAILED(frame->GetData(&data, &length)) || (!data && length > 0)) return false;
    const std::size_t size = length > 0 ? static_cast<std::size_t>(length) : 0;
    facts->coding = QETHostKit::ReadPictureCoding(data, size);
    facts->entryStart = facts->pictureType == QET_PICTURE_I && ReadHeadersBefore(data, size).sequence;
    // The compressed bytes pass as a plane of one row: 5000 bytes become width 5000, stride 5000,
    // height 1.
    if (bytes.Wanted() && length > 0) bytes.Add({data, length, length, 1});
    return true;
}

}  // namespace

std::unique_ptr<DeliveredFrame> ReadDeliveredFrame(ComPtr<IUnknown>* video, bool compressed, FrameBytesUse use) {
    auto frame = std::make_unique<DeliveredFrame>();
    FrameBytes bytes(use);
    frame->ok = compressed ? ReadCompressed(video->get(), bytes, &frame->facts)
                           : ReadPicture(video->get(), bytes, &frame->facts);
    frame->planes = bytes.TakePlanes();
    frame->md5 = bytes.Md5();
    // Kept planes stay the frame's until the output has written them.
    if (!frame->planes.empty()) frame->keep = std::move(*video);
    video->reset();
    return frame;
}

}  // namespace qetm2v
