/*
 * Reads compressed pictures one after another until the reader succeeds without delivering one,
 * and records size, type and timing for each frame. Only the start of a frame adds an entry; a
 * matching second field is folded into the entry before it. The open... variables carry what is
 * needed to recognise that field from one turn of the loop to the next.
 */
#include "tools/PictureSizes.h"

#include <algorithm>

#include "hostkit/PictureCoding.h"
#include "tools/HeadersBefore.h"

namespace qetm2v {

namespace {

char TypeLetter(LONG type) {
    // Only the first letter of the name is kept; a type without a name gives '?'.
    const char* name = QETHostKit::PictureTypeName(type);
    return name ? name[0] : '?';
}

}  // namespace

HRESULT ReadSizedFrames(Im2vFile3* reader, double durationMs, ProgressBar& bar, std::vector<SizedFrame>* frames,
                        std::string* what) {
    frames->clear();
    // The last frame while it is a lone field that the next may complete.
    bool openField = false;
    // This and openReference have a meaning only while openField is true.
    QETHostKit::PictureCoding::Structure openStructure = QETHostKit::PictureCoding::kFrame;
    LONG openReference = -1;
    double bytesRead = 0;
    for (;;) {
        DOUBLE time = 0;
        // Asked for before the read, so that it is the reader's position ahead of this picture.
        reader->get_videoCurrentTime(&time);
        ComPtr<IUnknown> video;
        if (HRESULT hr = reader->ReadVideo(video.put()); FAILED(hr)) {
            *what = "reading frame " + std::to_string(frames->size());
            return hr;
        }
        // Success without a picture is the end of the file, not an error.
        if (!video) break;
        ComPtr<ICompressedVideoFrame> frame;
        if (FAILED(video->QueryInterface(IID_ICompressedVideoFrame, frame.put_void())) || !frame) {
            *what = "frame " + std::to_string(frames->size()) + " is not a compressed frame";
            return E_NOINTERFACE;
        }
        const BYTE* data = nullptr;
        LONG length = 0;
        DOUBLE duration = 0;
        LONG type = 0, reference = -1;
        frame->GetData(&data, &length);
        frame->GetDuration(&duration);
        frame->GetPictureType(&type);
        frame->GetTemporalReference(&reference);
        // Missing data or a length of zero or less counts as no bytes, yet the picture is still
        // recorded.
        const std::size_t size = data && length > 0 ? static_cast<std::size_t>(length) : 0;
        const HeadersBefore headers = ReadHeadersBefore(data, size);
        const QETHostKit::PictureCoding coding = QETHostKit::ReadPictureCoding(data, size);
        const bool field = coding.structure != QETHostKit::PictureCoding::kFrame;
        bytesRead += static_cast<double>(size);

        // The second field of a frame: the other parity, the same temporal
        // reference, and no header between the two.
        if (field && openField && coding.structure != openStructure && reference == openReference &&
            !headers.sequence && !headers.group) {
            SizedFrame& pair = frames->back();
            pair.bytes += static_cast<std::int64_t>(size);
            pair.durationMs += duration;
            pair.codedPictures = 2;
            // The frame is complete, so a third field starts a new one.
            openField = false;
        } else {
            SizedFrame f;
            f.number = static_cast<std::int64_t>(frames->size());
            f.timeMs = time;
            f.durationMs = duration;
            f.type = TypeLetter(type);
            f.bytes = static_cast<std::int64_t>(size);
            f.key = headers.sequence && type == QET_PICTURE_I;
            f.gopStart = headers.group;
            frames->push_back(f);
            // A frame picture sets this to false, so a lone field before it stays a frame of one
            // coded picture.
            openField = field;
            openStructure = coding.structure;
            openReference = reference;
        }
        // An unknown duration (0) leaves the bar alone and avoids the division; the share is
        // capped for times that run past the stated duration.
        if (durationMs > 0) bar.Update(std::min(1.0, (time + duration) / durationMs), bytesRead);
    }
    bar.Clear();
    return S_OK;
}

}  // namespace qetm2v
