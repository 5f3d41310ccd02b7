/*
 * Reads the file piece by piece into a parser and turns the compressed frames that come out into
 * timed samples, delivered one at a time. Pull asks the decoder for a finished picture first and
 * feeds it another frame only when it has none; in compressed mode, or without a decoder, the
 * parsed frame itself becomes the sample. Either way the sample waits in pending_ until ReadVideo
 * delivers it and moves state_.currentTime to its end. Pictures can leave the decoder in another
 * order than they entered, so times_ gives out a serial that travels with the frame and leads back
 * to its times.
 */
#include "delivery/FramePump.h"

#include <new>

#include "media/CodedPictureInfo.h"
#include "media/ComponentRegistry.h"
#include "media/CompressedVideoFrame.h"
#include "media/PictureSerial.h"
#include "media/VideoDecoder.h"

namespace QETDelivery {

CFramePump::CFramePump(DeliveryState& state, IIndexView& index) : state_(state), index_(index) {}

CFramePump::~CFramePump() { ReleaseAll(); }

// Also clears fileChanged_ and damage_, so neither the refusal in ReadVideo nor the tallies carry
// over to a file opened later.
void CFramePump::ReleaseAll() {
    format_ = nullptr;
    shownFormat_ = nullptr;
    fileReader_.reset();
    parser_ = nullptr;
    decoder_ = nullptr;
    decoderStarted_ = false;
    deferred_ = DeferredPrime();
    pending_ = nullptr;
    lastPts_ = -1;
    parserEnded_ = false;
    decoderDrained_ = false;
    entryOffset_ = -1;
    entryPosition_ = -1;
    damage_ = {};
    fileChanged_ = false;
}

ErrorCode CFramePump::PumpParsedFrame(IUnknown** frame) {
    try {
        return PumpParsedFrameBody(frame);
    } catch (const std::bad_alloc&) {
        return ErrorCode::Memory;
    } catch (...) {
        return ErrorCode::Unexpected;
    }
}

ErrorCode CFramePump::PumpParsedFrameBody(IUnknown** frame) {
    // Starts as if a full piece had been read, so an empty parser leads to a read first and not
    // straight to the end of the stream.
    LONG lastRead = static_cast<LONG>(kPieceSize);
    if (!parser_ || !fileReader_) return ErrorCode::Memory;
    for (;;) {
        ComPtr<IUnknown> parsed;
        parser_->GetFrame(0, parsed.put());
        if (parsed) {
            ComPtr<IMediaData> data;
            // A provisional stamp. In compressed mode ReadVideo replaces it only when the frame's
            // stamp indicator is 1.
            if (SUCCEEDED(parsed.As(IID_IMediaData, &data)) && data) data->SetTimeStamp(state_.currentTime);
            // QueryInterface adds the caller's own reference; the one held by parsed is dropped on
            // return.
            if (frame) parsed->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(frame));
            return ErrorCode::None;
        }
        // A short piece marks the end: 25000 bytes arrive as 10240, 10240 and 4520, and the third
        // stops further reads in this call.
        if (lastRead < static_cast<LONG>(kPieceSize)) {
            // The file is exhausted.  A framer keeps its last picture until it
            // sees what follows, so tell it once that nothing follows.
            if (!parserEnded_) {
                // lastRead stays short, so the loop asks the parser once more for the picture it
                // held back and, if none comes, returns StreamClosed on the next pass.
                parserEnded_ = true;
                parser_->EndOfStream();
                continue;
            }
            return ErrorCode::StreamClosed;
        }
        if (const ErrorCode failure = FeedParser(&lastRead); failure != ErrorCode::None) return failure;
    }
}

ErrorCode CFramePump::FeedParser(LONG* lastRead) {
    // Once fileChanged_ is set the interval no longer matters: each further read goes through
    // CheckFile first.
    if (fileChanged_ || std::chrono::steady_clock::now() - lastCheck_ >= kChangeCheckInterval)
        if (const ErrorCode changed = CheckFile(); changed != ErrorCode::None) return changed;
    ComPtr<IMediaData> buffer;
    HRESULT hr = fileReader_->Read(buffer.put(), kPieceSize);
    if (hr != S_OK || !buffer) return ErrorCode::Memory;
    *lastRead = 0;
    // The length was set to 0 beforehand, so a buffer that cannot tell its length counts as a
    // short read.
    buffer->GetValidLength(lastRead);
    // A file cut short by a rewrite ends early: not the end of the stream.
    if (*lastRead < static_cast<LONG>(kPieceSize))
        if (const ErrorCode changed = CheckFile(); changed != ErrorCode::None) return changed;
    LONG consumed = 0;
    parser_->PutBuffer(buffer.get(), &consumed);
    return ErrorCode::None;
}

namespace {

// What the frame's headers say, and its duration.
QETMedia::CodedPictureInfo InfoOf(IUnknown* frame, double* duration) {
    // On this early return *duration is left untouched, which is why callers set it to 0.0 first.
    // They take a type of 0 to mean that there is no picture to time.
    ComPtr<ICompressedVideoFrame> compressed;
    if (FAILED(frame->QueryInterface(IID_ICompressedVideoFrame, compressed.put_void())) || !compressed) return {};
    const BYTE* data = nullptr;
    LONG length = 0;
    compressed->GetData(&data, &length);
    compressed->GetDuration(duration);
    return QETMedia::CodedPictureOf(compressed.get(), data, length);
}

}  // namespace

std::int64_t CFramePump::FramePts(IUnknown* frame) {
    if (!selection_.IsContainer() || !fileReader_) return -1;
    ComPtr<ICompressedVideoFrame> compressed;
    if (FAILED(frame->QueryInterface(IID_ICompressedVideoFrame, compressed.put_void())) || !compressed) return -1;
    // Only the parser's own frames know where their picture lies.
    const auto* ours = dynamic_cast<const QETMedia::CompressedVideoFrame*>(compressed.get());
    std::uint64_t pts = 0;
    if (!ours || !fileReader_->PictureTimeStamp(ours->PicturePosition(), &pts)) return -1;
    return static_cast<std::int64_t>(pts);
}

void CFramePump::TakeCompressed(IUnknown* frame) {
    double duration = 0.0;
    const QETMedia::CodedPictureInfo info = InfoOf(frame, &duration);
    bool discard = false;
    // The frame goes through times_ although nothing is decoded, and before its coded times are
    // asked for. The discard answer has no use here.
    if (info.type != 0) times_.OnFrame(info, duration, &discard);
    double start = 0.0, end = 0.0;
    times_.CodedFrameTimes(codedFrames_++, &start, &end);
    ComPtr<IMediaData> sample;
    // Leaves pending_ null; Pull then goes on to the next frame.
    if (FAILED(frame->QueryInterface(IID_IMediaData, sample.put_void())) || !sample) return;
    pending_ = std::move(sample);
    pendingCut_ = false;
    pendingPts_ = FramePts(frame);
    pendingStart_ = start;
    // Keeps the timeline from moving back: with the timeline at 80, an end of 80 and a duration of
    // 40, the sample ends at 120.
    pendingEnd_ = end > state_.currentTime ? end : state_.currentTime + duration;
}

bool CFramePump::SkipGoal::Reached(double currentTime) const {
    // A time within the tolerance counts as reached: for a target of 100, 99.9999995 is already
    // there.
    return byTime ? !(currentTime + kTimeTolerance < target) : pictures <= 0;
}

void CFramePump::StartDecoder() {
    if (decoderStarted_) return;
    decoderStarted_ = true;
    decoder_->Start();
}

// With a null goal the result is false, since only a skip can consume a picture here.
bool CFramePump::Decode(IUnknown* frame, SkipGoal* goal) {
    StartDecoder();
    double duration = 0.0;
    const QETMedia::CodedPictureInfo info = InfoOf(frame, &duration);
    if (info.type == 0) {
        // Without picture information the frame gets no serial and no place in times_; the decoder
        // still receives it.
        NoteDecoderResult(decoder_->PutFrame(0, frame));
        return false;
    }
    bool discard = false;
    const std::uint64_t serial = times_.OnFrame(info, duration, &discard);
    // Every picture is fed: even after a damaged one (a rejected packet)
    // libavcodec goes on with what it has, as sequential reading does.
    bool skipped = false;
    double start = 0.0, end = 0.0;
    // A B-picture is passed over only if it ends by the target. With 40 ms pictures, the timeline
    // at 80 and a target of 130, the one from 80 to 120 is consumed here and the timeline moves to
    // 120; the one from 120 to 160 holds the target and is decoded.
    if (!discard && goal && !goal->Reached(state_.currentTime) && times_.TimesOfArrivedB(serial, &start, &end) &&
        end > state_.currentTime + kTimeTolerance &&
        (goal->byTime ? end <= goal->target + kTimeTolerance : goal->pictures > 0)) {
        // Nothing refers to a B-picture and it is shown as soon as decoded:
        // every picture shown before it has come out already.
        discard = true;
        skipped = true;
        state_.currentTime = end;
        if (!goal->byTime) --goal->pictures;
        // The picture never becomes pending, so Consumed does not count it; its number is passed
        // here instead. An unknown number (-1) stays unknown.
        if (nextNumber_ >= 0) ++nextNumber_;
    }
    // Must come before PutFrame: TakePicture reads the serial off the decoded picture to find its
    // times, stamp and number.
    QETMedia::GiveSerial(frame, serial);
    if (const std::int64_t pts = FramePts(frame); pts >= 0 && !discard) {
        // Bounded: the stamps of pictures the decoder drops are never taken.
        constexpr std::size_t kMaxHeld = 64;
        // The map is ordered by serial, so the entry given up is the one with the lowest serial.
        if (decodingPts_.size() >= kMaxHeld) decodingPts_.erase(decodingPts_.begin());
        decodingPts_[serial] = pts;
    }
    const LONG flags = (discard ? QETMedia::kPutFrameDiscard : 0) | (fromFileStart_ ? QETMedia::kPutFrameNoWait : 0);
    NoteDecoderResult(decoder_->PutFrame(flags, frame));
    // A picture passed over on purpose is no loss.
    std::uint64_t number = 0;
    // TakePicture does not see a discarded picture, so its number is reported to loss_ here.
    if (discard && times_.NumberOf(serial, &number)) damage_.lost += loss_.Reached(number);
    if (info.endsSequence) times_.OnSequenceEnd();
    return skipped;
}

bool CFramePump::TakePicture() {
    for (;;) {
        ComPtr<IUnknown> picture;
        decoder_->GetPicture(picture.put());
        if (!picture) return false;
        ComPtr<IMediaData> sample;
        if (FAILED(picture.As(IID_IMediaData, &sample)) || !sample) continue;
        double duration = 0.0;
        sample->GetDuration(&duration);
        double start = 0.0, end = 0.0;
        const std::optional<std::uint64_t> serial = QETMedia::SerialOf(picture.get());
        // Without known times the picture is placed where the timeline stands, for its own
        // duration. If that duration is 0 the test below drops it.
        if (!serial || !times_.TimesOf(*serial, &start, &end)) {
            start = state_.currentTime;
            end = start + duration;
        }
        std::int64_t pts = -1;
        // Done before the test that drops pictures, so that one not shown also gives up its held
        // stamp and has its number reported to loss_.
        if (serial) {
            if (const auto held = decodingPts_.find(*serial); held != decodingPts_.end()) {
                pts = held->second;
                decodingPts_.erase(held);
            }
            std::uint64_t number = 0;
            if (times_.NumberOf(*serial, &number)) damage_.lost += loss_.Reached(number);
        }
        // A picture that ends where the timeline already stands is before
        // the entry (or behind a picture delivered in its place): not shown.
        if (!(end > state_.currentTime + kTimeTolerance)) continue;
        pending_ = std::move(sample);
        pendingCut_ = false;
        pendingPts_ = pts;
        pendingStart_ = start;
        pendingEnd_ = end;
        return true;
    }
}

ErrorCode CFramePump::Pull(SkipGoal* goal) {
    pending_ = nullptr;
    ErrorCode failure = ErrorCode::None;
    for (;;) {
        // Asked before more is fed, because one frame can release several pictures, and those left
        // after a drain come out here too.
        if (!state_.compressedMode && decoder_ && TakePicture()) return ErrorCode::None;
        ComPtr<IUnknown> frame;
        failure = PumpParsedFrame(frame.put());
        if (failure != ErrorCode::None || !frame) break;
        if (state_.compressedMode || !decoder_) {
            TakeCompressed(frame.get());
            if (pending_) return ErrorCode::None;
            continue;
        }
        // Decode returns true only when there is a goal, so the dereference is reached with a
        // valid pointer. This return gives None with pending_ still null: the skip ended on a
        // picture that was consumed undecoded.
        if (Decode(frame.get(), goal) && goal->Reached(state_.currentTime)) return ErrorCode::None;
    }
    // The parser has nothing more: the decoder still holds the pictures that
    // display after the last one it gave out.
    if (state_.compressedMode || !decoder_) return failure;
    // Draining happens once; later calls find the remaining pictures at the top of the loop.
    if (!decoderDrained_) {
        decoderDrained_ = true;
        times_.OnEndOfStream();
        NoteDecoderResult(decoder_->Drain());
    }
    // The first drained picture becomes pending while StreamClosed is still returned, so callers
    // must look at pending_ and not at the code to learn whether there is a sample.
    if (!TakePicture() && failure == ErrorCode::StreamClosed) NoteStreamEnd();
    return failure;
}

void CFramePump::NoteDecoderResult(HRESULT hr) {
    // Other failure codes are not tallied.
    if (hr != QET_E_DATA_REJECTED) return;
    ++damage_.rejected;
    ++rejectedSinceRestart_;
}

void CFramePump::NoteStreamEnd() {
    // Each further pull at the end comes here again; without this check the same losses would be
    // added twice.
    if (loss_.EndSeen()) return;
    damage_.lost += loss_.Ended(times_.ShownCount());
    // Pictures the index counted beyond those reading delivered or lost: the
    // file ends earlier than when it was indexed.
    if (nextNumber_ >= 0 && indexPictureCount_ >= 0) {
        // With 100 pictures indexed, nextNumber_ at 90 and 4 already counted as lost, 6 are
        // missing.
        const std::int64_t missing = indexPictureCount_ - nextNumber_ - loss_.SinceReset();
        if (missing > 0) damage_.lost += missing;
    }
}

ErrorCode CFramePump::PullSample() { return Pull(nullptr); }

ErrorCode CFramePump::ReadVideo(IUnknown** pVideo) {
    if (!pVideo) return ErrorCode::None;
    *pVideo = nullptr;
    if (fileChanged_) return ErrorCode::FileChanged;
    // A deferred seek must finish first, since it decides which sample is pending.
    ErrorCode failure = PrimeIfDue();
    for (;;) {
        if (!pending_) {
            // The code is kept while a sample is delivered, so the last failure met on the way
            // still reaches the caller.
            failure = LastFailure(failure, PullSample());
            if (!pending_) return failure;
        }
        ComPtr<IMediaData> sample = std::move(pending_);
        // The sample lasts from where the timeline stands to its end.
        const double start = state_.currentTime;
        const double duration = pendingEnd_ - start;
        if (state_.compressedMode) {
            ComPtr<ICompressedVideoFrame> frame;
            if (FAILED(sample.As(IID_ICompressedVideoFrame, &frame)) || !frame) {
                // The sample has left pending_ without being delivered, so the pump no longer
                // counts as having read on unbroken from its entry.
                entryOffset_ = -1;
                return failure;
            }
            LONG indicator = 0;
            frame->GetStampIndicator(&indicator);
            sample->SetDuration(duration);
            frame->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(pVideo));
            if (indicator == 1) frame->SetTimeStamp(start);
        } else {
            ComPtr<IUncompressedVideoFrame> frame;
            if (FAILED(sample.As(IID_IUncompressedVideoFrame, &frame)) || !frame) {
                entryOffset_ = -1;
                return failure;
            }
            LONG damage = 0;
            if (SUCCEEDED(frame->GetDecodeDamage(&damage)) && damage != 0) ++damage_.damaged;
            sample->SetDuration(duration);
            frame->SetTimeStamp(start);
            frame->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(pVideo));
        }
        // The next sample starts exactly where this one ends, so delivered samples leave no gap or
        // overlap.
        state_.currentTime = pendingEnd_;
        lastPts_ = pendingPts_;
        Consumed();
        if (fileChanged_) {
            // Found while this picture was made: it may hold the new bytes.
            if (*pVideo) (*pVideo)->Release();
            *pVideo = nullptr;
            return ErrorCode::FileChanged;
        }
        // If the frame gave no IUnknown, the loop goes on to the next sample; this one has already
        // been consumed.
        if (*pVideo) return failure;
    }
}

void CFramePump::Consumed() {
    pending_ = nullptr;
    // Stays at -1 while numbers are unknown.
    if (nextNumber_ >= 0) ++nextNumber_;
}

ErrorCode CFramePump::NextPictureStart(double* start, bool* known) {
    ErrorCode failure = PrimeIfDue();
    // The pulled sample stays pending, so the next ReadVideo delivers this same picture.
    if (!pending_) failure = LastFailure(failure, PullSample());
    *known = pending_ != nullptr;
    // Gives the earlier of the two: 80 for a picture from 120 with the timeline at 80, where
    // ReadVideo would start it, but 180 for a picture from 180 with the timeline at 200. *start is
    // left alone when there is no picture.
    if (*known) *start = pendingStart_ > state_.currentTime ? state_.currentTime : pendingStart_;
    return failure;
}

ErrorCode CFramePump::CreateDecoder() {
    // An existing decoder is kept and only given its format and thread count again.
    if (!decoder_) {
        QETMedia::CreateComponent(CLSID_VideoDecoder, IID_IVideoDecoder, decoder_.put_void());
        if (!decoder_) return ErrorCode::NotInstalled;
    }
    if (format_) decoder_->SetInputFormat(format_.get());
    ApplyDecoderThreads();
    // Makes the next Decode call Start again, after the format and thread count are set.
    decoderStarted_ = false;
    return ErrorCode::None;
}

}  // namespace QETDelivery
