/*
 * Scans a stream for start codes piece by piece and carries the undecided end of each piece into
 * the next. ScanPiece takes file bytes and hands them to ScanStream, directly or through the
 * demuxer and ScanDemuxed; ScanStream keeps its own stream position, apart from the file position
 * in end_. Results gather in state_, whose tableError holds a failure until the caller asks.
 * SetContainer and StartAtEntry belong before the first piece, and Finish after the last, since it
 * settles the held bytes. ScanRange and ScanFile feed a scanner from a file.
 */
#include "indexer/FileScanner.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "indexer/ScanChunk.h"
#include "platform/File.h"

namespace NM2VIndexer {

namespace {

// Position in a buffer of `length` bytes from which nothing has been decided
// yet: the held start code, or the last three bytes that a search cannot
// judge without what follows.
std::uint64_t UndecidedFrom(const ScanStop& stop, std::uint64_t length) noexcept {
    // With 100 bytes, no held code and a stop at 40, the answer is 97: a start code could still
    // begin in the last three bytes. A held code keeps its own position.
    std::uint64_t from = stop.next;
    if (!stop.held && length >= 3) from = std::max(from, length - 3);
    return std::min(from, length);
}

// Start codes whose header bytes all lie inside a buffer of `length` bytes.
std::uint64_t CompleteBelow(std::uint64_t length) noexcept {
    // If the reach were 10, a code at 90 in 100 bytes would use bytes 90 to 99, so positions below
    // 91 are complete.
    return length >= CPieceScanner::kHeaderReach - 1 ? length - (CPieceScanner::kHeaderReach - 1) : 0;
}

}  // namespace

void CPieceScanner::Hold(const std::uint8_t* data, std::uint64_t length, std::uint64_t offset,
                         std::uint64_t from) noexcept {
    // The tail must fit carry_, so length - from may not exceed kMaxCarry.
    carryLength_ = static_cast<std::uint32_t>(length - from);
    std::memcpy(carry_, data + from, carryLength_);
    carryOffset_ = offset + from;
}

CPieceScanner::~CPieceScanner() = default;

void CPieceScanner::SetContainer(const QETDemux::VideoSelection& selection) {
    demuxer_ = QETDemux::MakeDemuxer(selection);
    state_.packets = demuxer_ ? &packets_ : nullptr;
}

void CPieceScanner::ScanStream(const std::uint8_t* data, std::uint32_t length, std::uint64_t offset) noexcept {
    if (offset != streamEnd_) {
        carryLength_ = 0;
        carryOffset_ = offset;
        streamEnd_ = offset;
    }
    if (length == 0 || !data) return;
    streamEnd_ = offset + length;

    std::uint64_t from = 0;
    if (carryLength_ > 0) {
        // Start codes that begin in the carried bytes, with the head of this
        // piece behind them for their fields.
        const std::uint32_t take = std::min(length, kMaxCarry);
        std::uint8_t joint[2 * kMaxCarry];
        std::memcpy(joint, carry_, carryLength_);
        std::memcpy(joint + carryLength_, data, take);
        const std::uint32_t jointLength = carryLength_ + take;
        const ScanStop stop = ScanStartCodes(state_, joint, jointLength, carryOffset_, 0,
                                             std::min<std::uint64_t>(carryLength_, CompleteBelow(jointLength)));
        // undecided counts from the start of joint. With 5 carried bytes from 1000, a piece at
        // 1005 and undecided at 8, the search resumes at byte 3 of the piece.
        const std::uint64_t undecided = UndecidedFrom(stop, jointLength);
        // A piece this small lies wholly in joint, so what stays undecided, old carry included, is
        // held for the next piece.
        if (take == length) {
            Hold(joint, jointLength, carryOffset_, undecided);
            return;
        }
        // With kMaxCarry bytes of the piece behind it, every carried start
        // code was decided, so the search goes on inside the piece.
        from = carryOffset_ + undecided - offset;
        carryLength_ = 0;
    }

    const ScanStop stop = ScanStartCodes(state_, data, length, offset, from, CompleteBelow(length));
    Hold(data, length, offset, UndecidedFrom(stop, length));
}

void CPieceScanner::ScanDemuxed() noexcept {
    if (demuxed_.runs.empty()) return;
    packets_.Advance(demuxed_.runs, kMaxCarry);
    // With a container, offsets here are positions in the demuxed stream, so ScanStream's gap test
    // compares stream positions and not file offsets.
    ScanStream(demuxed_.bytes.data(), static_cast<std::uint32_t>(demuxed_.bytes.size()), demuxed_.runs[0].esOffset);
}

bool CPieceScanner::ScanPiece(const std::uint8_t* data, std::uint32_t length, std::uint64_t fileOffset) noexcept {
    if (finished_) return state_.tableError == ErrorCode::None;
    if (!demuxer_) {
        end_ = fileOffset + (data ? length : 0);
        ScanStream(data, length, fileOffset);
        return state_.tableError == ErrorCode::None;
    }
    if (fileOffset != end_) {
        // Not where the last piece ended: the demuxer starts afresh there.
        demuxer_->Reset(fileOffset, false);
        packets_.Clear();
        carryLength_ = 0;
    }
    // end_ moves even for an empty piece or a failed Push, so the next piece is measured against
    // this one.
    end_ = fileOffset;
    if (length == 0 || !data) return state_.tableError == ErrorCode::None;
    end_ = fileOffset + length;
    demuxed_.Clear();
    try {
        demuxer_->Push(data, length, demuxed_);
    } catch (const std::bad_alloc&) {
        if (state_.tableError == ErrorCode::None) state_.tableError = ErrorCode::Memory;
        return false;
    }
    ScanDemuxed();
    return state_.tableError == ErrorCode::None;
}

bool CPieceScanner::FirstEntryOffset(std::uint64_t* offset) const noexcept {
    if (offsets_.Length() > 0) {
        *offset = static_cast<std::uint64_t>(offsets_[0]);
        return true;
    }
    if (!state_.entryPending) return false;
    *offset = state_.entryOffset;
    return true;
}

void CPieceScanner::StartAtEntry(std::uint64_t fileOffset, const ScanState& settled) noexcept {
    if (demuxer_) {
        demuxer_->Reset(fileOffset, true);
        packets_.Clear();
    }
    carryLength_ = 0;
    // Without this a first piece at a nonzero fileOffset would look like a gap, and ScanPiece
    // would reset the demuxer again with false in place of true.
    end_ = fileOffset;
    if (!settled.frameRateValid) return;
    state_.frameRateValid = true;
    state_.frameRate = settled.frameRate;
    state_.frameDuration = settled.frameDuration;
    state_.rateNum = settled.rateNum;
    state_.rateDen = settled.rateDen;
}

bool CPieceScanner::Finish() noexcept {
    if (finished_) return state_.tableError == ErrorCode::None;
    finished_ = true;
    // The demuxer is emptied first, as its last bytes may complete a carried start code; only then
    // is the carry judged, and FinishScan comes last.
    if (demuxer_) {
        demuxed_.Clear();
        try {
            demuxer_->Finish(demuxed_);
        } catch (const std::bad_alloc&) {
            if (state_.tableError == ErrorCode::None) state_.tableError = ErrorCode::Memory;
        }
        ScanDemuxed();
    }
    if (carryLength_ > 0) {
        // The end of the file: what was held is judged against it, as a scan
        // of the whole file in one piece would.
        ScanStartCodes(state_, carry_, carryLength_, carryOffset_, 0, carryLength_);
        carryLength_ = 0;
    }
    FinishScan(state_);
    return state_.tableError == ErrorCode::None;
}

RangeScan ScanRange(QETPlatform::File& file, std::uint64_t position, std::uint64_t length, std::uint8_t* buffer,
                    std::uint32_t bufferSize, CPieceScanner& scanner, bool untilFirstEntry) noexcept {
    RangeScan done;
    while (done.bytes < length && !(untilFirstEntry && scanner.FirstEntryKnown())) {
        const auto want = static_cast<std::uint32_t>(std::min<std::uint64_t>(bufferSize, length - done.bytes));
        const std::int64_t got = file.ReadAt(buffer, want, position + done.bytes);
        if (got < 0) {
            done.readError = true;
            break;
        }
        if (got == 0) break;
        // The result is not looked at here; a table failure stays in the scanner's state, where
        // ScanFile checks it after each range.
        scanner.ScanPiece(buffer, static_cast<std::uint32_t>(got), position + done.bytes);
        done.bytes += static_cast<std::uint64_t>(got);
        if (static_cast<std::uint32_t>(got) < want) break;
    }
    return done;
}

bool ScanFile(const std::u16string& path, std::uint32_t pieceSize, CPieceScanner& scanner) {
    if (pieceSize == 0) return false;
    QETPlatform::File file = QETPlatform::File::OpenForRead(path);
    std::uint64_t size = 0;
    if (!file.IsOpen() || !file.Size(&size)) return false;
    const std::uint32_t step = std::min(pieceSize, kScanStep);
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[step]);
    if (!buffer) return false;

    std::uint64_t position = 0;
    while (position < size) {
        const RangeScan piece = ScanRange(file, position, pieceSize, buffer.get(), step, scanner);
        if (piece.readError || piece.bytes == 0) return false;
        if (scanner.State().tableError != ErrorCode::None) return false;
        position += piece.bytes;
    }
    // With a size of 1000 and pieces of 600, the second range may reach 1200; if the file grew to
    // 1100 meanwhile, position ends there and the scan fails.
    if (position != size) return false;
    return scanner.Finish();
}

}  // namespace NM2VIndexer
