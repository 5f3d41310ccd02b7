#include "indexer/ScanChunk.h"

#include "indexer/PacketMap.h"
#include "syntax/FrameRate.h"
#include "syntax/HeaderFields.h"
#include "syntax/StartCodeSearch.h"

namespace NM2VIndexer {

using namespace QETSyntax;

namespace {

void NoteTableError(ScanState& state, ErrorCode code) noexcept {
    if (code != ErrorCode::None && state.tableError == ErrorCode::None) state.tableError = code;
}

// ticks: where the entry's first picture starts on the clock; codedTicks: on
// the coded clock beside it, when that runs.
void AppendEntry(ScanState& state, std::int64_t ticks, std::int64_t codedTicks, std::uint64_t shownNumber) noexcept {
    const double pts = state.TimeOfTicks(ticks);
    // After a failed append the tables no longer run in parallel; stop adding.
    if (state.tableError != ErrorCode::None) return;
    if (state.offsetTable.Length() == 0) state.firstShown = shownNumber;
    NoteTableError(state, state.pictureNumbers.Append(static_cast<std::int64_t>(shownNumber - state.firstShown)));
    NoteTableError(state, state.offsetTable.Append(static_cast<std::int64_t>(state.entryOffset)));
    NoteTableError(state, state.ptsTable.Append(pts));
    NoteTableError(state, state.entryTicks.Append(ticks));
    if (state.CodedAsideRuns()) NoteTableError(state, state.coded.entryTicks.Append(codedTicks));
    NoteTableError(state, state.temporalReferenceTable.Append(state.entryTemporalReference));
    std::uint32_t slot = 0;
    ErrorCode code = state.groupLengthTable.AppendZero(&slot);
    if (code == ErrorCode::None) code = state.groupLengthTable.Set(slot, state.entryGroupLength);
    NoteTableError(state, code);
}

// The pending entry's time once its intra picture has been shown.
void SettleEntry(ScanState& state) noexcept {
    if (!state.entryPending) return;
    std::int64_t start = 0, ticks = 0;
    std::uint64_t number = 0;
    if (state.clock.IsHeld(state.entrySerial) || !state.clock.Find(state.entrySerial, &start, &ticks) ||
        !state.clock.NumberOf(state.entrySerial, &number))
        return;
    state.entryPending = false;
    // The coded clock shows the same pictures in the same order.
    std::int64_t codedStart = 0;
    if (state.CodedAsideRuns()) state.coded.clock.Find(state.entrySerial, &codedStart, &ticks);
    AppendEntry(state, start, codedStart, number);
}

// The open picture header becomes a picture of the clock, with the flags of
// its coding extension when the next start code is one.
void CommitPicture(ScanState& state, const PictureCoding* coding) noexcept {
    if (!state.pictureOpen) return;
    const bool field = coding && coding->structure != kFramePicture;
    state.pictureOpen = false;
    if (!(state.clock.SecondFieldDue() && field)) {
        if (state.openReference) state.leadingLost = false;
        if (state.openIntra && state.restartPending) {
            state.restartPending = false;
            state.leadingLost = !state.groupClosed;
        }
    }
    const bool counted = state.openReference || !state.leadingLost;
    PictureFlags flags;
    flags.field = field;
    flags.repeatFirstField = coding && coding->repeatFirstField;
    flags.topFieldFirst = coding && coding->topFieldFirst;
    flags.progressiveSequence = state.progressiveSequence;
    const std::uint64_t serial =
        state.clock.OnPicture(state.openReference, field, PictureTicks(state.pulldown, flags), counted);
    if (state.CodedAsideRuns())
        state.coded.clock.OnPicture(state.openReference, field, PictureTicks(PulldownMode::Coded, flags), counted);
    // A reference picture shows the one held before it: that may settle the
    // last entry before this picture opens the next.
    SettleEntry(state);
    if (state.openIsEntry) {
        state.entryOffset = state.sequenceHeaderOffset;
        state.entryTemporalReference = state.openTemporalReference;
        state.entryGroupLength = state.groupCount - 1;
        state.groupCount = 1;
        if (state.offsetTable.Length() == 0 && state.groupClosed) {
            // A decoder starting here shows the closed group's leading
            // B-pictures too: the first entry begins with the first of them.
            AppendEntry(state, state.clock.Now(), state.coded.clock.Now(), state.clock.ShownCount());
        } else {
            state.entryPending = true;
            state.entrySerial = serial;
        }
    }
    SettleEntry(state);
}

// A picture header the decoder will decode: counted, and its kind noted for
// the commit at the next start code.
void OpenPicture(ScanState& state, unsigned type, std::uint16_t temporalReference) noexcept {
    state.runningTime = state.runningTime + state.frameDuration;
    state.groupCount = state.groupCount + 1;
    state.pictureOpen = true;
    state.openReference = type != kPictureTypeB;
    state.openIntra = type == kPictureTypeI;
    state.openTemporalReference = temporalReference;
    // A sequence header, a group header when there is one, then an
    // intra picture: decoding can start at the sequence header.
    state.openIsEntry = state.sequenceHeaderSeen && state.sequenceHeaderEntry && type == kPictureTypeI;
    state.sequenceHeaderSeen = false;
    state.groupHeaderSeen = false;
}

void ResolveDeferredPicture(ScanState& state, const PictureCoding* coding) noexcept {
    state.typeDeferred = false;
    // A type of zero opens nothing: the picture is not counted, and a sequence header seen before
    // it still serves the next picture.
    if (const unsigned type = DecodedPictureType(state.deferredType, coding))
        OpenPicture(state, type, state.deferredTemporalReference);
}

}  // namespace

ScanStop ScanStartCodes(ScanState& state, const std::uint8_t* data, std::uint32_t length, std::uint64_t offset,
                        std::uint64_t from, std::uint64_t handleBelow) noexcept {
    std::uint64_t next = from;
    for (;;) {
        if (next >= length) return {false, next};
        // Slices change nothing here, but for the one right after a picture
        // header, which settles that picture without a coding extension.
        const auto start = static_cast<std::uint32_t>(next);
        const bool afterPicture = state.typeDeferred || state.pictureOpen || state.factsCount.AwaitsStartCode();
        const StartCodeHit hit =
            afterPicture ? FindStartCode(data, length, start) : FindStartCodeOutsideSlices(data, length, start);
        if (!hit.Found()) return {false, next};
        const std::uint64_t pos = hit.position;
        if (pos >= handleBelow) return {true, pos};
        next = pos + 1;
        const std::uint8_t* at = data + pos;
        const std::size_t avail = length - pos;

        state.factsCount.OnStartCode(at, avail);
        if (state.typeDeferred || state.pictureOpen) {
            PictureCoding coding;
            const bool haveCoding = ReadPictureCoding(at, avail, &coding);
            if (state.typeDeferred) ResolveDeferredPicture(state, haveCoding ? &coding : nullptr);
            if (state.pictureOpen) CommitPicture(state, haveCoding ? &coding : nullptr);
        }

        switch (hit.code) {
            case StartCodeValue(kSequenceHeaderCode):
                state.sequenceHeaderSeen = true;
                state.groupHeaderSeen = false;
                state.groupClosed = false;
                state.sequenceHeaderOffset = offset + pos;
                if (state.packets) {
                    const std::uint64_t packet = state.packets->PacketOf(offset + pos);
                    state.sequenceHeaderEntry = !state.sequencePacketKnown || packet != state.lastSequencePacket;
                    state.sequencePacketKnown = true;
                    state.lastSequencePacket = packet;
                    state.sequenceHeaderOffset = packet;
                }
                state.progressiveSequence = false;  // until its sequence extension says otherwise
                if (SequenceFields fields;
                    ReadSequenceFields(at, avail, &fields) && state.restartRule.OnSequenceHeader(fields)) {
                    state.clock.LoseHeld();
                    state.coded.clock.LoseHeld();
                    state.restartPending = true;
                }
                if (!state.frameRateValid) {
                    unsigned code = 0;
                    if (ReadFrameRateCode(at, avail, &code)) {
                        const std::int64_t now = state.clock.Now();
                        state.originMs = state.TimeOfTicks(now);
                        state.originTicks = now;
                        ScanState::CodedAside& coded = state.coded;
                        const std::int64_t codedNow = coded.clock.Now();
                        coded.originMs =
                            coded.originMs + TicksToMs(codedNow - coded.originTicks, state.rateNum, state.rateDen);
                        coded.originTicks = codedNow;
                        state.frameRate = FrameRateForCode(code);
                        state.frameRateValid = IsValidFrameRateCode(code);
                        state.frameDuration = 1000.0 / state.frameRate;
                        const FrameRateRatio ratio = FrameRateRatioForCode(code);
                        state.rateNum = ratio.num;
                        state.rateDen = ratio.den;
                        next = pos + 8;
                    } else {
                        next = pos + 5;
                    }
                }
                break;

            case StartCodeValue(kExtensionStartCode):
                if (bool progressive = false; ReadProgressiveSequence(at, avail, &progressive))
                    state.progressiveSequence = progressive;
                break;

            case StartCodeValue(kGroupStartCode): {
                state.factsCount.OnGroup();
                state.groupHeaderSeen = state.sequenceHeaderSeen;
                GroupFlags flags;
                state.groupClosed = state.sequenceHeaderSeen && ReadGroupFlags(at, avail, &flags) && flags.closed;
                break;
            }

            case StartCodeValue(kSequenceEndCode):
                state.clock.OnSequenceEnd();
                state.coded.clock.OnSequenceEnd();
                SettleEntry(state);
                break;

            case StartCodeValue(kPictureStartCode): {
                state.factsCount.OnPicture(at, avail);
                PictureHeader header;
                if (!ReadPictureHeader(at, avail, &header)) break;
                if (!IsDecodedHeaderType(header.type)) {
                    state.typeDeferred = true;
                    state.deferredType = header.type;
                    state.deferredTemporalReference = static_cast<std::uint16_t>(header.temporalReference);
                    break;
                }
                OpenPicture(state, header.type, static_cast<std::uint16_t>(header.temporalReference));
                break;
            }

            default:
                break;
        }
    }
}

void ScanChunk(ScanState& state) noexcept {
    if (!state.pieceData) return;
    // With handleBelow at the piece's length, no start code is held back.
    ScanStartCodes(state, state.pieceData, state.pieceLength, state.pieceOffset, 0, state.pieceLength);
}

// Film mode: the scan counted honour ticks; each entry span that IsFilmSpan
// accepts now lasts kFilmTicks a picture, and the entries after it move by
// the difference.  Pictures before the first entry keep their times.
void PlaceFilmEntries(ScanState& state) noexcept {
    const std::uint32_t n = state.offsetTable.Length();
    if (state.tableError != ErrorCode::None || n == 0 || state.entryTicks.Length() != n ||
        state.pictureNumbers.Length() != n + 1)
        return;
    std::int64_t shift = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::int64_t from = state.entryTicks[i];
        const std::int64_t to = i + 1 < n ? state.entryTicks[i + 1] : state.endTicks;
        const std::int64_t pictures = state.pictureNumbers[i + 1] - state.pictureNumbers[i];
        NoteTableError(state, state.ptsTable.Set(i, state.TimeOfTicks(from + shift)));
        if (IsFilmSpan(to - from, pictures)) shift += kFilmTicks * pictures - (to - from);
    }
    state.endTicks += shift;
}

// The auto request decided for coded: the entries take their times, and the
// timeline its origin and end, from the coded clock, as a coded scan has them.
void TakeCodedTimes(ScanState& state) noexcept {
    ScanState::CodedAside& coded = state.coded;
    state.originTicks = coded.originTicks;
    state.originMs = coded.originMs;
    state.endTicks = coded.clock.Now();
    const std::uint32_t n = state.ptsTable.Length();
    if (state.tableError != ErrorCode::None || coded.entryTicks.Length() != n) return;
    for (std::uint32_t i = 0; i < n; ++i)
        NoteTableError(state, state.ptsTable.Set(i, state.TimeOfTicks(coded.entryTicks[i])));
    NoteTableError(state, state.entryTicks.CopyFrom(coded.entryTicks));
}

void FinishScan(ScanState& state) noexcept {
    if (state.finished) return;
    state.finished = true;
    if (state.typeDeferred) ResolveDeferredPicture(state, nullptr);
    CommitPicture(state, nullptr);
    state.clock.ShowHeld();
    state.coded.clock.ShowHeld();
    SettleEntry(state);
    state.endTicks = state.clock.Now();
    state.factsKnown = state.factsCount.Finish(&state.facts);
    if (state.offsetTable.Length() > 0 && state.tableError == ErrorCode::None) {
        NoteTableError(
            state, state.pictureNumbers.Append(static_cast<std::int64_t>(state.clock.ShownCount() - state.firstShown)));
    }
    if (state.pulldown == PulldownMode::Auto) {
        // Facts lost to memory leave the stream no film.
        state.pulldown = state.factsKnown && state.facts.IsFilm() ? PulldownMode::Film : PulldownMode::Coded;
        if (state.pulldown == PulldownMode::Coded) TakeCodedTimes(state);
    }
    if (state.pulldown == PulldownMode::Film) PlaceFilmEntries(state);
}

}  // namespace NM2VIndexer
