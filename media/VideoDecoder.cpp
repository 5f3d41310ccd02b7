/*
 * Sends coded pictures to libavcodec and queues the decoded ones together with the time data of
 * the frames that started them. An id ties the two ends: PutPicture files a PictureRecord under a
 * new number, Feed sends that number as the packet's pts, and ReceiveAll finds the record by the
 * pts of whatever comes out, in whatever order. Before that, PutFrame has entry_ settle whether a
 * picture is decoded, passed over or dropped. GetPicture only takes from out_; the decoding
 * happens inside PutFrame and Drain.
 */
#include "media/VideoDecoder.h"

#include <cstring>
#include <iterator>
#include <new>
#include <string_view>

#include "media/CodedPictureInfo.h"
#include "media/CompressedVideoFrame.h"
#include "media/PictureSerial.h"
#include "platform/VariantInteger.h"

namespace QETMedia {

namespace {
// Records of pictures libavcodec never output (skipped or damaged) are pruned
// beyond this many.
constexpr std::size_t kMaxRecords = 64;
}  // namespace

// A constructor cannot return an error, so a count out of range becomes 0 (automatic);
// SetParameter refuses the same values.
VideoDecoder::VideoDecoder(int threadCount)
    : threadCount_(threadCount < 0 || threadCount > kMaxThreads ? 0 : threadCount) {}

VideoDecoder::~VideoDecoder() { Close(); }

// Does nothing when a codec of this process is already open, so PutFrame can call it for every
// frame. It succeeds as a whole or not at all: each failure after the allocations goes through
// Close, and ctx_ alone then tells whether there is a codec.
bool VideoDecoder::Open() {
    LeaveInheritedCodec();
    if (ctx_) return true;
    const AVCodec* codec = avcodec_find_decoder(codecId_);
    if (!codec) return false;
    ctx_.reset(avcodec_alloc_context3(codec));
    packet_.reset(av_packet_alloc());
    received_.reset(av_frame_alloc());
    if (!ctx_ || !packet_ || !received_) {
        Close();
        return false;
    }
    // The component logs nothing; libavcodec's reports about damaged input
    // are moved below every log level.
    ctx_->log_level_offset = AV_LOG_TRACE;
    // Thread settings count only before avcodec_open2, which is why SetParameter has to close an
    // open codec to change them.
    ctx_->thread_count = threadCount_;
    ctx_->thread_type = FF_THREAD_SLICE;
    if (avcodec_open2(ctx_.get(), codec, nullptr) < 0) {
        Close();
        return false;
    }
    openedIn_.Renew();
    draining_ = false;
    return true;
}

// Leaves records_ and out_ alone; callers that want a fresh start call ForgetState as well. An
// inherited codec that runs no threads is freed in the normal way.
void VideoDecoder::Close() {
    // The slice threads of a codec opened before fork() run only in the
    // parent, and freeing the codec would join them: its memory stays taken.
    if (ctx_ && openedIn_.Inherited() && ctx_->active_thread_type != 0) (void)ctx_.release();
    ctx_.reset();
    packet_.reset();
    received_.reset();
    draining_ = false;
}

void VideoDecoder::LeaveInheritedCodec() {
    if (!ctx_ || !openedIn_.Inherited()) return;
    Close();
    ForgetState();
}

// nextId_ keeps counting, so an id from before the reset cannot match a record made after it.
void VideoDecoder::ForgetState() {
    out_.clear();
    records_.clear();
    lastGiven_.reset();
    entry_.Reset();
    currentId_ = -1;
}

HRESULT VideoDecoder::SetInputFormat(IUnknown* pFormat) {
    if (!pFormat) return E_POINTER;
    ComPtr<IVideoFormat> format;
    if (FAILED(pFormat->QueryInterface(IID_IVideoFormat, format.put_void())) || !format) return E_NOINTERFACE;
    DWORD code = 0;
    format->GetCompression(&code);
    AVCodecID id;
    if (code == QET_FOURCC_MPG1) {
        id = AV_CODEC_ID_MPEG1VIDEO;
    } else if (code == QET_FOURCC_MPG2) {
        id = AV_CODEC_ID_MPEG2VIDEO;
    } else {
        return E_INVALIDARG;
    }
    // Naming the current format again keeps the codec and every picture held; only a change of
    // codec starts afresh.
    if (id != codecId_) {
        Close();
        ForgetState();
        codecId_ = id;
    }
    return S_OK;
}

HRESULT VideoDecoder::Start() {
    if (!Open()) return E_FAIL;
    return S_OK;
}

HRESULT VideoDecoder::Reset() {
    // A new codec opens with the next frame.
    LeaveInheritedCodec();
    if (ctx_) {
        avcodec_flush_buffers(ctx_.get());
        draining_ = false;
    }
    ForgetState();
    return S_OK;
}

HRESULT VideoDecoder::PutFrame(LONG flags, IUnknown* pFrame) {
    ComPtr<ICompressedVideoFrame> frame;
    const BYTE* data = nullptr;
    LONG length = 0;
    if (const HRESULT hr = CodedBytesOf(pFrame, &frame, &data, &length); FAILED(hr)) return hr;
    if (!Open()) return E_FAIL;
    // After Drain's null packet libavcodec takes no more input until it is flushed. ForgetState
    // empties out_ too, so the drained pictures must be fetched before the next frame is put.
    if (draining_) {
        // New input after the end: a new stream from its first intra picture.
        avcodec_flush_buffers(ctx_.get());
        draining_ = false;
        ForgetState();
    }

    const CodedPictureInfo info = CodedPictureOf(frame.get(), data, length);
    if (info.type == 0) return S_FALSE;
    double duration = 0.0;
    frame->GetDuration(&duration);

    HRESULT hr = S_OK;
    const CDecoderEntry::Fate fate = entry_.OnPicture(info, flags);
    if (fate.secondField) {
        // The second field belongs to the picture its first field started.
        if (fate.discard) {
            hr = FeedDiscarded(data, length);
        } else if (!fate.drop) {
            // Both fields go in under one id and share one record: two fields of duration 20 make
            // a picture of 40. The sum must be made before Feed, which may give the finished
            // picture out and erase the record.
            auto it = records_.find(currentId_);
            if (it != records_.end()) it->second.duration += duration;
            hr = Feed(frame.get(), data, length, currentId_);
        }
    } else {
        hr = PutPicture(pFrame, frame.get(), info, data, length, duration, fate);
    }
    // Runs whatever became of the picture itself, since the end of the sequence holds even if its
    // last picture was dropped or refused.
    if (info.endsSequence) EndSequence();
    return hr;
}

HRESULT VideoDecoder::PutPicture(IUnknown* pFrame, ICompressedVideoFrame* frame, const CodedPictureInfo& info,
                                 const BYTE* data, LONG length, double duration, CDecoderEntry::Fate fate) {
    if (fate.drop) return S_OK;
    // libavcodec still reads a passed-over picture's headers (a quantiser
    // matrix extension, say, holds for the pictures after it).
    if (fate.discard) return FeedDiscarded(data, length);

    PictureRecord record;
    record.duration = duration;
    frame->GetTimeStamp(&record.timeStamp);
    record.serial = SerialOf(pFrame);
    record.type = static_cast<LONG>(info.type);
    ComPtr<IMediaData> media;
    if (SUCCEEDED(pFrame->QueryInterface(IID_IMediaData, media.put_void())) && media)
        media->GetSeekMarker(&record.marker);
    // Filed before Feed, because the ReceiveAll inside it may already look for this record. The
    // new record has the highest id, so pruning from the front does not reach it.
    currentId_ = nextId_++;
    try {
        records_[currentId_] = record;
        PruneRecords();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // Kept for pictures that come out without a record; a frame without a duration leaves the
    // earlier value standing.
    if (duration > 0.0) lastDuration_ = duration;
    return Feed(frame, data, length, currentId_);
}

void VideoDecoder::PruneRecords() {
    // Stops as soon as the limit is met: of 65 records with two refused, only the older refused
    // one goes. The second loop then drops the oldest, whose pictures are the least likely to come
    // out still.
    for (auto it = records_.begin(); records_.size() > kMaxRecords && it != records_.end();)
        it = it->second.refused ? records_.erase(it) : std::next(it);
    while (records_.size() > kMaxRecords) records_.erase(records_.begin());
}

// libavcodec releases the reference picture it holds when it is given a
// sequence end code on its own; without this the last picture of a sequence
// that is followed by another one (of a new size, say) would be lost.
void VideoDecoder::EndSequence() {
    static constexpr BYTE kSequenceEnd[4] = {0x00, 0x00, 0x01, 0xB7};
    av_packet_unref(packet_.get());
    // Allocated rather than pointed at the constant, because libavcodec needs padding bytes after
    // the data of a packet.
    if (av_new_packet(packet_.get(), sizeof kSequenceEnd) < 0) return;
    std::memcpy(packet_->data, kSequenceEnd, sizeof kSequenceEnd);
    // EAGAIN means that output must be read before more input is taken, so the packet is sent a
    // second time after ReceiveAll.
    if (avcodec_send_packet(ctx_.get(), packet_.get()) == AVERROR(EAGAIN)) {
        ReceiveAll();
        avcodec_send_packet(ctx_.get(), packet_.get());
    }
    av_packet_unref(packet_.get());
    ReceiveAll();
    entry_.OnSequenceEnd();
}

// skip_frame may cover this one packet only. Feed reads all output before it returns, so the
// default can be restored straight after. Ids in records_ start at 0, so -1 matches no record.
HRESULT VideoDecoder::FeedDiscarded(const BYTE* data, LONG length) {
    ctx_->skip_frame = AVDISCARD_NONREF;
    HRESULT hr = Feed(nullptr, data, length, -1);
    ctx_->skip_frame = AVDISCARD_DEFAULT;
    return hr;
}

HRESULT VideoDecoder::Feed(ICompressedVideoFrame* frame, const BYTE* data, LONG length, std::int64_t id) {
    av_packet_unref(packet_.get());
    // Our own frames lend their padded bytes; others are copied.
    auto* own = frame ? dynamic_cast<CompressedVideoFrame*>(frame) : nullptr;
    if (own && own->Bytes().Data() == data) {
        // The packet takes its own reference, so the bytes outlive the caller's frame for as long
        // as libavcodec needs them.
        packet_->buf = own->Bytes().NewRef();
        if (!packet_->buf) return E_OUTOFMEMORY;
        packet_->data = const_cast<BYTE*>(data);
        packet_->size = length;
    } else {
        if (av_new_packet(packet_.get(), length) < 0) return E_OUTOFMEMORY;
        std::memcpy(packet_->data, data, static_cast<std::size_t>(length));
    }
    // An id, not a time: libavcodec hands pts back on the decoded frame, and the time stamp comes
    // from the record.
    packet_->pts = packet_->dts = id;
    bool received = true;
    int rc = avcodec_send_packet(ctx_.get(), packet_.get());
    if (rc == AVERROR(EAGAIN)) {
        received = ReceiveAll();
        rc = avcodec_send_packet(ctx_.get(), packet_.get());
    }
    av_packet_unref(packet_.get());
    // ReceiveAll stands first so that it runs even when the earlier round failed; the other way
    // round, && would skip it and leave output behind.
    received = ReceiveAll() && received;
    if (rc == AVERROR(ENOMEM)) return E_OUTOFMEMORY;
    // Only marked, not erased: a picture may still come out under this id, for instance when its
    // second field was the one refused. Running out of memory does not count as a refusal.
    if (rc < 0 && id >= 0) {
        auto it = records_.find(id);
        if (it != records_.end()) it->second.refused = true;
    }
    return rc < 0 || !received ? QET_E_DATA_REJECTED : S_OK;
}

namespace {

LONG DamageOf(const AVFrame& frame) {
    // The flags below 16 are libavcodec's FF_DECODE_ERROR_* bits by value.
    LONG damage = frame.decode_error_flags & (QET_DAMAGE_INVALID_DATA | QET_DAMAGE_MISSING_REFERENCE |
                                              QET_DAMAGE_CONCEALED | QET_DAMAGE_SLICES_LOST);
    if ((frame.flags & AV_FRAME_FLAG_CORRUPT) != 0) damage |= QET_DAMAGE_CORRUPT;
    return damage;
}

}  // namespace

// EAGAIN (more input wanted) and EOF (drained) are the two normal ends. A picture for which memory
// runs out is left out, and the loop goes on emptying libavcodec.
bool VideoDecoder::ReceiveAll() {
    for (;;) {
        int rc = avcodec_receive_frame(ctx_.get(), received_.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
        if (rc < 0) return false;
        PictureRecord record;
        record.duration = lastDuration_;
        record.type = received_->pict_type == AV_PICTURE_TYPE_NONE ? 0 : static_cast<LONG>(received_->pict_type);
        if (auto it = records_.find(received_->pts); it != records_.end()) {
            record = it->second;
            records_.erase(it);
            lastGiven_.emplace(received_->pts, record);
        } else if (lastGiven_ && lastGiven_->first == received_->pts) {
            // The same picture again (libavcodec gives the first picture of
            // a stream without intra pictures out twice): its own record.
            record = lastGiven_->second;
        }
        // Has to be read before av_frame_move_ref, which leaves received_ blank for the next
        // round.
        const LONG damage = DamageOf(*received_);
        AVFramePtr picture(av_frame_alloc());
        if (!picture) {
            av_frame_unref(received_.get());
            continue;
        }
        av_frame_move_ref(picture.get(), received_.get());
        ComPtr<UncompressedVideoFrame> out = MakeComObject<UncompressedVideoFrame>(
            std::move(picture), record.type, record.duration, record.timeStamp, record.marker, damage);
        if (!out) continue;
        if (record.serial) out->SetSerial(*record.serial);
        try {
            out_.push_back(std::move(out));
        } catch (const std::bad_alloc&) {
        }
    }
}

HRESULT VideoDecoder::GetPicture(IUnknown** ppPicture) {
    if (!ppPicture) return E_POINTER;
    *ppPicture = nullptr;
    if (out_.empty()) return S_OK;
    ComPtr<UncompressedVideoFrame> picture = std::move(out_.front());
    out_.pop_front();
    // QueryInterface adds the caller's reference and the local pointer then drops the queue's, so
    // the caller ends up owning exactly one.
    return picture->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppPicture));
}

HRESULT VideoDecoder::SetParameter(BSTR name, VARIANT value) {
    if (!name || std::u16string_view(name) != u"Threads") return E_INVALIDARG;
    const auto count = QETPlatform::VariantInteger(value);
    if (!count) return DISP_E_TYPEMISMATCH;
    if (*count < 0 || *count > kMaxThreads) return E_INVALIDARG;
    // The same count again disturbs nothing; a different one costs every picture held. The new
    // codec opens with the next Start or PutFrame.
    if (static_cast<int>(*count) != threadCount_ && ctx_) {
        Close();
        ForgetState();
    }
    threadCount_ = static_cast<int>(*count);
    return S_OK;
}

HRESULT VideoDecoder::Drain() {
    LeaveInheritedCodec();
    if (!ctx_ || draining_) return S_OK;
    // The null packet makes libavcodec release what it holds back: after I P B B the P is still
    // inside and comes out here. A second Drain finds draining_ set and does nothing.
    avcodec_send_packet(ctx_.get(), nullptr);
    draining_ = true;
    return ReceiveAll() ? S_OK : QET_E_DATA_REJECTED;
}

}  // namespace QETMedia
