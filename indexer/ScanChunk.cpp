#include "indexer/ScanChunk.h"

#include "indexer/StartCode.h"
#include "platform/FrameRateCode.h"

namespace NM2VIndexer {

namespace {

void NoteTableError(ScanState& state, HRESULT hr) noexcept {
    if (hr != S_OK && state.tableError == S_OK) state.tableError = hr;
}

void AppendEntry(ScanState& state, std::uint16_t temporalReference) noexcept {
    // After a failed append the tables no longer run in parallel; stop adding.
    if (state.tableError != S_OK) return;
    const double pts = double(temporalReference) * state.frameDuration + (state.runningTime - state.frameDuration);
    NoteTableError(state, state.offsetTable.Append(static_cast<std::int64_t>(state.sequenceHeaderOffset)));
    NoteTableError(state, state.ptsTable.Append(pts));
    NoteTableError(state, state.temporalReferenceTable.Append(temporalReference));
    std::uint32_t slot = 0;
    HRESULT hr = state.groupLengthTable.AppendZero(&slot);
    if (hr == S_OK) hr = state.groupLengthTable.Set(slot, state.groupCount - 1);
    NoteTableError(state, hr);
}

}  // namespace

ScanStop ScanStartCodes(ScanState& state, const std::uint8_t* data, std::uint32_t length, std::uint64_t offset,
                        std::uint64_t from, std::uint64_t handleBelow) noexcept {
    std::uint64_t next = from;
    for (;;) {
        if (next >= length) return {false, next};
        const StartCodeHit hit = FindStartCode(data, length, static_cast<std::uint32_t>(next));
        if (!hit.Found()) return {false, next};
        const std::uint64_t pos = hit.position;
        if (pos >= handleBelow) return {true, pos};
        next = pos + 1;

        switch (hit.code) {
            case kSequenceHeaderCode:
                state.sequenceHeaderSeen = true;
                state.groupHeaderSeen = false;
                state.sequenceHeaderOffset = offset + pos;
                if (!state.frameRateValid) {
                    if (pos + 7 < length) {
                        const unsigned code = data[pos + 7] & 0x0F;
                        state.frameRate = QETPlatform::FrameRateForCode(code);
                        state.frameRateValid = QETPlatform::IsValidFrameRateCode(code);
                        state.frameDuration = 1000.0 / state.frameRate;
                        next = pos + 8;
                    } else {
                        next = pos + 5;
                    }
                }
                break;

            case kGroupHeaderCode:
                state.groupHeaderSeen = state.sequenceHeaderSeen;
                break;

            case kPictureCode: {
                if (pos + 5 >= length) break;
                const unsigned type = (data[pos + 5] >> 3) & 7;
                if (type < 1 || type > 4) break;
                state.runningTime = state.runningTime + state.frameDuration;
                state.groupCount = state.groupCount + 1;
                if (!(state.sequenceHeaderSeen && state.groupHeaderSeen)) {
                    state.groupHeaderSeen = false;
                    break;
                }
                const auto temporalReference = static_cast<std::uint16_t>(data[pos + 4] * 4 + (data[pos + 5] >> 6));
                if (type == 1) {
                    AppendEntry(state, temporalReference);
                    state.groupCount = 1;
                }
                state.sequenceHeaderSeen = false;
                state.groupHeaderSeen = false;
                break;
            }

            default:
                break;
        }
    }
}

void ScanChunk(ScanState& state) noexcept {
    if (!state.pieceData) return;
    ScanStartCodes(state, state.pieceData, state.pieceLength, state.pieceOffset, 0, state.pieceLength);
}

}  // namespace NM2VIndexer
