// What the chunk scanner carries from one piece of a file to the next.
#pragma once

#include <cstdint>

#include "QETm2vFile3/ComBase.h"
#include "index/IndexTable.h"
#include "index/StreamFacts.h"
#include "indexer/StreamFactsCount.h"
#include "syntax/DisplayClock.h"
#include "syntax/FrameRate.h"
#include "syntax/HeaderFields.h"
#include "syntax/Pulldown.h"

namespace NM2VIndexer {

using QETIndex::GroupLengthTable;
using QETIndex::IndexTable;
using QETIndex::OffsetTable;
using QETIndex::PictureNumberTable;
using QETIndex::PtsTable;
using QETIndex::StreamFacts;
using QETIndex::TemporalReferenceTable;
using QETPlatform::ErrorCode;

class CPacketMap;

struct ScanState {
    ScanState(OffsetTable& offsets, PtsTable& pts, TemporalReferenceTable& temporalReferences,
              GroupLengthTable& groupLengths) noexcept
        : offsetTable(offsets),
          ptsTable(pts),
          temporalReferenceTable(temporalReferences),
          groupLengthTable(groupLengths) {}

    // The current piece; set by the caller before each ScanChunk.
    const std::uint8_t* pieceData = nullptr;
    std::uint32_t pieceLength = 0;
    std::uint64_t pieceOffset = 0;

    // Pictures counted since the intra picture of the last entry (included);
    // before the first entry, since the start of the file.
    std::uint64_t groupCount = 0;

    // Where entries go; not owned.
    OffsetTable& offsetTable;
    PtsTable& ptsTable;
    TemporalReferenceTable& temporalReferenceTable;
    GroupLengthTable& groupLengthTable;

    bool sequenceHeaderSeen = false;  // met and not yet consumed by a picture
    bool groupHeaderSeen = false;     // met while a sequence header was pending
    bool frameRateValid = false;
    std::uint64_t sequenceHeaderOffset = 0;  // file offset of the last sequence header

    // A stream demuxed from a container: where its bytes came from (not
    // owned; null for an elementary stream).  An entry's offset is then the
    // packet holding its sequence header's first byte, and only the first
    // sequence header starting in a packet can begin an entry: a reader that
    // restarts at the packet takes the first one it meets.
    const CPacketMap* packets = nullptr;
    bool sequenceHeaderEntry = true;  // the last sequence header may begin an entry
    bool sequencePacketKnown = false;
    std::uint64_t lastSequencePacket = 0;
    double runningTime = 0.0;  // ms, all pictures counted so far
    double frameRate = QETSyntax::kDefaultFrameRate;
    double frameDuration = QETSyntax::kDefaultFrameDuration;

    // How long each picture lasts (see Pulldown.h), and the sequence
    // extension's progressive_sequence of the current sequence.  The auto
    // request becomes Film or Coded at FinishScan.
    QETSyntax::PulldownMode pulldown = QETSyntax::PulldownMode::Coded;
    bool progressiveSequence = false;

    // When each picture is shown (see DisplayClock); entry times are its times.
    QETSyntax::DisplayClock clock;
    // Tick k of the clock is at originMs + the ticks since originTicks at this rate.
    long long rateNum = 25;
    long long rateDen = 1;
    std::int64_t originTicks = 0;
    double originMs = 0.0;

    // A counted picture header whose structure (frame or field) is decided
    // by the next start code: its picture coding extension, or anything else.
    bool pictureOpen = false;
    bool openReference = false;
    bool openIntra = false;
    bool openIsEntry = false;
    std::uint16_t openTemporalReference = 0;
    // A picture header whose type the decoder rejects: whether, and as what,
    // it is a picture is decided by the next start code (see
    // DecodedPictureType).
    bool typeDeferred = false;
    unsigned deferredType = 0;
    std::uint16_t deferredTemporalReference = 0;

    // libavcodec starts afresh at a sequence header of another picture size or
    // aspect ratio: the reference picture it holds is never given out, nor are
    // the leading B-pictures of an open group after it.
    QETSyntax::DecoderRestartRule restartRule;
    bool restartPending = false;  // until the next intra picture
    bool leadingLost = false;     // B-pictures are lost until the next reference

    // The last group header's closed_gop, while a sequence header is pending.
    bool groupClosed = false;

    // An entry whose intra picture has arrived but is not yet shown.
    bool entryPending = false;
    std::uint64_t entrySerial = 0;
    std::uint64_t entryOffset = 0;
    std::uint16_t entryTemporalReference = 0;
    std::uint64_t entryGroupLength = 0;

    // Picture numbers of the entries, then the count (see PictureNumberTable),
    // counted in pictures shown from the first entry's first picture on.
    PictureNumberTable pictureNumbers;
    // The clock tick of each entry, for film mode's second pass (FinishScan).
    IndexTable<std::int64_t> entryTicks;
    std::uint64_t firstShown = 0;  // the first entry's first picture, among all shown

    // Set by FinishScan: the tick at which the last picture shown ends.
    bool finished = false;
    std::int64_t endTicks = 0;

    // The stream's facts, counted on the way; set by FinishScan, where
    // factsKnown is false only when the count ran out of memory.
    CStreamFactsCount factsCount;
    bool factsKnown = false;
    StreamFacts facts;

    double TimeOfTicks(std::int64_t ticks) const {
        return originMs + QETSyntax::TicksToMs(ticks - originTicks, rateNum, rateDen);
    }

    // The auto request: the clock above counts honour ticks, what film mode
    // needs; this one counts coded ticks beside it, with its own origin and
    // entry ticks, for the coded index FinishScan may choose instead.
    struct CodedAside {
        QETSyntax::DisplayClock clock;
        std::int64_t originTicks = 0;
        double originMs = 0.0;
        IndexTable<std::int64_t> entryTicks;
    } coded;
    bool CodedAsideRuns() const { return pulldown == QETSyntax::PulldownMode::Auto; }

    // First table error of the scan (None while every append succeeded); an
    // index built past one is incomplete and is not finalised.
    ErrorCode tableError = ErrorCode::None;
};

}  // namespace NM2VIndexer
