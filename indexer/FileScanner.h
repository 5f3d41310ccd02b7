// Scanning a whole file piece by piece so that the index does not depend on
// where the pieces are cut: the few bytes at the end of a piece that a start
// code and its header fields may need are carried into the next piece.  The
// tables and state then equal those of one ScanChunk over the whole file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "demux/ContainerKind.h"
#include "demux/Demuxer.h"
#include "index/IndexTable.h"
#include "indexer/PacketMap.h"
#include "indexer/ScanState.h"
#include "platform/File.h"
#include "syntax/HeaderFields.h"

namespace NM2VIndexer {

using QETIndex::GroupLengthTable;
using QETIndex::IndexTable;
using QETIndex::OffsetTable;
using QETIndex::PictureNumberTable;
using QETIndex::PtsTable;
using QETIndex::TemporalReferenceTable;

class CPieceScanner {
public:
    // From a start code's first byte to the last header byte read (the
    // picture coding extension's progressive_frame).
    static constexpr std::uint32_t kHeaderReach = QETSyntax::kHeaderReach;

    CPieceScanner() noexcept : state_(offsets_, pts_, temporalReferences_, groupLengths_) {}
    ~CPieceScanner();
    // Before the first piece: how long pictures last (see Pulldown.h).
    void SetPulldown(QETSyntax::PulldownMode mode) noexcept { state_.pulldown = mode; }
    // Before the first piece: the container the video is carried in.  The
    // pieces are then the container's bytes, demuxed as they come; entry
    // offsets are those of the packets holding the sequence headers.
    // Throws std::bad_alloc.
    void SetContainer(const QETDemux::VideoSelection& selection);
    // What the demuxer met so far; null for an elementary stream.
    const QETDemux::DemuxCounters* DemuxCounters() const noexcept { return demuxer_ ? &demuxer_->Counters() : nullptr; }
    CPieceScanner(const CPieceScanner&) = delete;
    CPieceScanner& operator=(const CPieceScanner&) = delete;

    // The next piece of the file, data[0 .. length-1] at fileOffset.  Pieces
    // follow each other without gaps; a piece that does not start where the
    // last one ended drops what was carried and begins afresh at fileOffset.
    // False once a scan table could not grow (State().tableError).
    bool ScanPiece(const std::uint8_t* data, std::uint32_t length, std::uint64_t fileOffset) noexcept;

    // After the last piece: handles what was held back at the end of the
    // file.  Later pieces are ignored.  False once a scan table could not grow.
    bool Finish() noexcept;

    // For FinalizeIndex and for copying the tables out.
    const ScanState& State() const noexcept { return state_; }
    OffsetTable& Offsets() noexcept { return offsets_; }
    PtsTable& Pts() noexcept { return pts_; }
    TemporalReferenceTable& TemporalReferences() noexcept { return temporalReferences_; }
    GroupLengthTable& GroupLengths() noexcept { return groupLengths_; }
    PictureNumberTable& PictureNumbers() noexcept { return state_.pictureNumbers; }

    // File offset just past the last byte given.
    std::uint64_t End() const noexcept { return end_; }

    // True once the first entry of the stream and its presentation time
    // (Pts()[0]) are settled: no later byte can change them.
    bool FirstEntryKnown() const noexcept { return pts_.Length() >= 1; }
    // The first entry's offset, known as soon as its intra picture is, before
    // its time; false while there is none.
    bool FirstEntryOffset(std::uint64_t* offset) const noexcept;

    // Before the first piece of a scan that starts inside a stream, at an
    // entry's offset: the frame rate that a scan from the stream's start
    // settled on (see ScanState), so that both count the same ticks (nothing
    // when `settled` has none), and in a container the payload of the entry's
    // packet taken from its first byte, as a reader restarting there takes it.
    void StartAtEntry(std::uint64_t fileOffset, const ScanState& settled) noexcept;

private:
    static constexpr std::uint32_t kMaxCarry = kHeaderReach - 1;

    void Hold(const std::uint8_t* data, std::uint64_t length, std::uint64_t offset, std::uint64_t from) noexcept;
    // The next bytes of the elementary stream, at stream position `offset`
    // (the file offset, without a container).
    void ScanStream(const std::uint8_t* data, std::uint32_t length, std::uint64_t offset) noexcept;
    // Scans what the demuxer gave since the last call.
    void ScanDemuxed() noexcept;

    OffsetTable offsets_;
    PtsTable pts_;
    TemporalReferenceTable temporalReferences_;
    GroupLengthTable groupLengths_;
    ScanState state_;

    // Unhandled tail of the stream bytes seen so far: stream bytes
    // [carryOffset_, streamEnd_), where the next search begins.
    std::uint8_t carry_[kMaxCarry] = {};
    std::uint32_t carryLength_ = 0;
    std::uint64_t carryOffset_ = 0;
    std::uint64_t streamEnd_ = 0;
    std::uint64_t end_ = 0;  // file offset past the last byte given
    bool finished_ = false;

    // A container's demuxer, its output and the map of its output's bytes to
    // packets; none for an elementary stream.
    std::unique_ptr<QETDemux::CDemuxer> demuxer_;
    QETDemux::EsChunk demuxed_;
    CPacketMap packets_;
};

// Bytes read and searched at a time: small enough that the search finds them
// still in the cache, large enough that the reads cost little.
inline constexpr std::uint32_t kScanStep = 1u << 18;

struct RangeScan {
    std::uint64_t bytes = 0;  // read and given to the scanner
    bool readError = false;
};

// Reads up to `length` bytes of file from `position` in steps of at most
// bufferSize bytes, all through buffer, and gives each step to scanner as the
// next piece.  Stops early at the end of the file, at a failed read, or (with
// untilFirstEntry) as soon as scanner.FirstEntryKnown().
RangeScan ScanRange(QETPlatform::File& file, std::uint64_t position, std::uint64_t length, std::uint8_t* buffer,
                    std::uint32_t bufferSize, CPieceScanner& scanner, bool untilFirstEntry = false) noexcept;

// Reads the file at path from the start in pieces of pieceSize bytes (each
// in steps of at most kScanStep bytes) through scanner, then finishes it.
// False when the file cannot be opened or read or its size changes under the
// scan.
bool ScanFile(const std::u16string& path, std::uint32_t pieceSize, CPieceScanner& scanner);

}  // namespace NM2VIndexer
