/*
 * Collects input in one buffer, scans it for start codes and cuts it into frames that queue until
 * fetched. PutBuffer drives the work: Scan reports headers and pictures to OnHeader and OnPicture,
 * which settle the cut points, and EmitFrame copies the bytes out; LimitHeldBytes and Compact then
 * trim what is held. Saved positions are offsets into buf_, so removing bytes from its front must
 * shift them together. The format is gathered from the same start codes until a format object
 * exists.
 */
#include "media/StreamParser.h"

#include <algorithm>
#include <new>
#include <string_view>

#include "media/CodedPictureInfo.h"
#include "syntax/HeaderFields.h"

namespace QETMedia {

using namespace QETSyntax;

HRESULT StreamParser::Restart() {
    ready_.clear();
    ForgetPosition();
    // Must follow ForgetPosition, which adds the discarded bytes to bufBase_; after EndOfStream,
    // by contrast, positions go on counting.
    bufBase_ = 0;
    runningTime_ = 0.0;
    return S_OK;
}

void StreamParser::ForgetPosition() {
    bufBase_ += buf_.size();
    buf_.clear();
    scanPos_ = 0;
    inFrame_ = false;
    frameStart_ = 0;
    havePicture_ = false;
    nextHeader_ = npos;
    prevCodePos_ = npos;
    // A sequence header whose extensions may have been lost is not completed later; the next one
    // is parsed instead.
    if (!format_) haveSequence_ = false;
}

HRESULT StreamParser::PutBuffer(IMediaData* pBuffer, LONG* pConsumed) {
    if (pConsumed) *pConsumed = 0;
    if (!pBuffer) return E_POINTER;
    BYTE* data = nullptr;
    LONG length = 0;
    if (FAILED(pBuffer->GetBuffer(&data)) || FAILED(pBuffer->GetValidLength(&length))) return E_INVALIDARG;
    if (length < 0 || (length > 0 && !data)) return E_INVALIDARG;
    if (length == 0) return S_OK;
    try {
        buf_.insert(buf_.end(), data, data + length);
        Scan(false);
        LimitHeldBytes();
        Compact();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    if (pConsumed) *pConsumed = length;
    return S_OK;
}

HRESULT StreamParser::EndOfStream() {
    try {
        Scan(true);
        // No start code follows the last header here, so the end of the buffer closes its payload.
        if (!format_ && prevCodePos_ != npos) {
            ReadFormatPayload(buf_.size());
            if (haveSequence_) format_ = MakeComObject<VideoFormat>(sequence_);
        }
        if (havePicture_) EmitFrame(buf_.size());
    } catch (const std::bad_alloc&) {
        ForgetPosition();
        return E_OUTOFMEMORY;
    }
    ForgetPosition();
    return S_OK;
}

void StreamParser::Scan(bool atEnd) {
    const std::size_t n = buf_.size();
    const std::uint8_t* p = buf_.data();
    for (;;) {
        std::size_t i = FindStartCodePrefix(p, scanPos_, n);
        if (i >= n) {
            // A prefix may still begin in the last three bytes.
            if (n >= 3) scanPos_ = std::max(scanPos_, n - 3);
            return;
        }
        const std::uint8_t code = p[i + 3];
        // Wait for the bytes the index scanner reads at this start code.
        if (!atEnd && ((code == kSequenceHeaderCode && !rate_.Valid() && i + 7 >= n) ||
                       (code == kPictureStartCode && i + 5 >= n))) {
            // Nothing has been recorded for this code yet, so the next call can find it again and
            // handle it once.
            scanPos_ = i;
            return;
        }
        // A picture type the decoder rejects: the next start code tells
        // whether it decodes the picture all the same.
        const PictureCoding* coding = nullptr;
        PictureCoding codingFields;
        // The type is three bits after the ten-bit temporal reference: a byte 0x18 gives (0x18 >>
        // 3) & 7 = 3, a B-picture.
        if (code == kPictureStartCode && i + 5 < n && !IsDecodedHeaderType((p[i + 5] >> 3) & 7)) {
            const std::size_t after = FindStartCodePrefix(p, i + 1, n);
            // Waits until the next start code has eight bytes, but not past the lookahead limit or
            // the end of the stream; coding then stays null unless that header can be read.
            if (!atEnd && (after >= n || after + 8 > n) && n - i < kMaxHeaderLookahead) {
                scanPos_ = i;
                return;
            }
            if (after < n && ReadPictureCoding(p + after, n - after, &codingFields)) coding = &codingFields;
        }
        std::size_t next = i + 1;
        if (!format_) TrackFormat(i, code);
        switch (code) {
            case kSequenceHeaderCode:
                OnHeader(i);
                if (!rate_.Valid()) {
                    // As the scanner: read the code, then search on after it.
                    if (i + 7 < n) {
                        rate_.OnSequenceHeader(p[i + 7] & 0x0F);
                        next = i + 8;
                    } else {
                        // Reached only at the end of the stream, since a header this short makes
                        // the scan wait otherwise.
                        next = i + 5;
                    }
                }
                break;
            case kGroupStartCode:
                OnHeader(i);
                break;
            case kPictureStartCode:
                if (PictureHeader header; ReadPictureHeader(p + i, n - i, &header)) {
                    if (const unsigned type = DecodedPictureType(header.type, coding))
                        OnPicture(i, type, header.temporalReference);
                }
                break;
            default:
                break;
        }
        scanPos_ = next;
    }
}

void StreamParser::OnHeader(std::size_t pos) {
    if (havePicture_) {
        // Only the first header after a picture marks the cut: with a sequence header followed by
        // a group header, both go to the next frame.
        if (nextHeader_ == npos) nextHeader_ = pos;
    } else if (!inFrame_) {
        inFrame_ = true;
        frameStart_ = pos;
    }
}

void StreamParser::OnPicture(std::size_t pos, unsigned type, unsigned temporalReference) {
    if (havePicture_) {
        // For a frame starting at 0 with its picture at 20, a group header at 5000 and a picture
        // at 5008, the old frame is bytes 0 to 4999 and the new one starts at 5000.
        std::size_t end = nextHeader_ != npos ? nextHeader_ : pos;
        // Has to run before the fields below are overwritten, as it takes the held picture's type,
        // duration and position from them.
        EmitFrame(end);
        frameStart_ = end;
    } else if (!inFrame_) {
        frameStart_ = pos;
    }
    inFrame_ = true;
    havePicture_ = true;
    nextHeader_ = npos;
    pictureType_ = type;
    temporalReference_ = temporalReference;
    // Stored as a stream position because Compact may move the buffer before the frame is emitted.
    picturePosition_ = bufBase_ + pos;
    pictureDuration_ = rate_.FrameDuration();
}

// Leaves frameStart_, inFrame_ and nextHeader_ to the caller, which knows where the next frame
// begins. The frame is stamped before its duration is added, so at 25 fps the stamps run 0, 40,
// 80.
void StreamParser::EmitFrame(std::size_t end) {
    PaddedBytes bytes;
    std::size_t size = end - frameStart_;
    if (!bytes.Assign(buf_.data() + frameStart_, size)) throw std::bad_alloc();
    ComPtr<CompressedVideoFrame> frame =
        MakeComObject<CompressedVideoFrame>(std::move(bytes), size, static_cast<LONG>(pictureType_),
                                            static_cast<LONG>(temporalReference_), pictureDuration_, runningTime_);
    if (!frame) throw std::bad_alloc();
    frame->SetPicturePosition(picturePosition_);
    frame->SetCodedPicture(ParseCodedPicture(buf_.data() + frameStart_, size));
    ready_.push_back(std::move(frame));
    runningTime_ += pictureDuration_;
    havePicture_ = false;
}

// The header bytes between one start code and the next tell the format: the
// sequence header, then (for MPEG-2) its extensions.  The format is complete
// at the first start code after them.
void StreamParser::TrackFormat(std::size_t pos, std::uint8_t code) {
    if (prevCodePos_ != npos) ReadFormatPayload(pos);
    // Extensions and user data keep the format open. With a sequence header, two extensions and a
    // group header, the object is made at the group header, after the second extension has been
    // read.
    if (haveSequence_ && code != kExtensionStartCode && code != kUserDataStartCode) {
        format_ = MakeComObject<VideoFormat>(sequence_);
        if (!format_) throw std::bad_alloc();
        prevCodePos_ = npos;
        return;
    }
    prevCodePos_ = pos;
    prevCode_ = code;
}

void StreamParser::ReadFormatPayload(std::size_t end) {
    const std::uint8_t* p = buf_.data() + prevCodePos_;
    std::size_t n = end - prevCodePos_;
    if (prevCode_ == kSequenceHeaderCode && !haveSequence_) {
        haveSequence_ = sequence_.ParseSequenceHeader(p, n);
    } else if (prevCode_ == kExtensionStartCode && haveSequence_ && n >= 5) {
        unsigned id = p[4] >> 4;
        if (id == kSequenceExtensionId && !sequence_.mpeg2) {
            sequence_.ParseSequenceExtension(p, n);
        } else if (id == kSequenceDisplayExtensionId && sequence_.mpeg2) {
            sequence_.ParseSequenceDisplayExtension(p, n);
        }
    }
}

void StreamParser::LimitHeldBytes() {
    // Format headers are short; a longer payload is read as far as it matters.
    constexpr std::size_t kMaxHeaderBytes = 4096;
    if (!format_ && prevCodePos_ != npos && scanPos_ - prevCodePos_ > kMaxHeaderBytes) {
        // Stays inside the buffer because the scan is already further on. If the sequence header
        // was read, haveSequence_ lets a later start code complete the format.
        ReadFormatPayload(prevCodePos_ + kMaxHeaderBytes);
        prevCodePos_ = npos;
    }
    if (!inFrame_ || scanPos_ - frameStart_ <= kMaxFrameBytes) return;
    if (havePicture_) {
        std::size_t end = nextHeader_ != npos ? nextHeader_ : scanPos_;
        EmitFrame(end);
        // The waiting header opens the next frame, which is kept unless it is itself over the
        // limit. With no such header the rest is dropped below.
        if (nextHeader_ != npos) {
            frameStart_ = nextHeader_;
            nextHeader_ = npos;
            if (scanPos_ - frameStart_ <= kMaxFrameBytes) return;
        }
    }
    // Headers with no picture after them, or the rest of an overlong picture.
    inFrame_ = false;
    nextHeader_ = npos;
}

void StreamParser::Compact() {
    // The lowest offset still needed limits the cut. nextHeader_ needs no check, as it lies after
    // frameStart_.
    std::size_t keep = scanPos_;
    if (inFrame_) keep = std::min(keep, frameStart_);
    if (!format_ && prevCodePos_ != npos) keep = std::min(keep, prevCodePos_);
    // Moving the tail costs little once most of the buffer is dead.
    if (keep == 0 || (keep < 65536 && keep * 2 < buf_.size())) return;
    buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(keep));
    // Grows by what the offsets lose, so bufBase_ plus an offset still names the same stream byte.
    bufBase_ += keep;
    scanPos_ -= keep;
    if (inFrame_) frameStart_ -= keep;
    if (nextHeader_ != npos) nextHeader_ -= keep;
    if (prevCodePos_ != npos) prevCodePos_ -= keep;
}

HRESULT StreamParser::GetFrame(LONG, IUnknown** ppFrame) {
    if (!ppFrame) return E_POINTER;
    *ppFrame = nullptr;
    if (ready_.empty()) return S_OK;
    ComPtr<CompressedVideoFrame> frame = std::move(ready_.front());
    ready_.pop_front();
    // QueryInterface takes the caller's reference; the one the queue held ends with the local
    // pointer.
    return frame->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppFrame));
}

HRESULT StreamParser::GetFormat(LONG, IUnknown** ppFormat) {
    if (!ppFormat) return E_POINTER;
    *ppFormat = nullptr;
    if (!format_) return S_OK;
    return format_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppFormat));
}

HRESULT StreamParser::SetOutputMode(LONG mode) { return mode == 2 ? S_OK : E_INVALIDARG; }

HRESULT StreamParser::SetStreamSelection(LONG selection) {
    return selection == -1 || selection == 0 ? S_OK : E_INVALIDARG;
}

HRESULT StreamParser::SetParameter(BSTR name, VARIANT value) {
    if (!name) return E_INVALIDARG;
    if (std::u16string_view(name) != u"CopyDataOnSend") return E_INVALIDARG;
    return value.vt == VT_BOOL ? S_OK : DISP_E_TYPEMISMATCH;
}

}  // namespace QETMedia
