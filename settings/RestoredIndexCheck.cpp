/*
 * Tests a restored index in two stages: first the tables by themselves, in memory, then the bytes
 * of the media file at the offsets they name. The file stage relies on the first: once the offsets
 * are known to increase, looking at the first and the last of them bounds them all. Whichever test
 * fails first ends the check, and its text is the result.
 */
#include "settings/RestoredIndexCheck.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "demux/Demuxer.h"
#include "platform/File.h"

namespace NM2VSettings {

namespace {

std::string At(const char* what, std::uint32_t i) {
    char text[160];
    std::snprintf(text, sizeof text, "%s at entry %u", what, i);
    return text;
}

// The entries whose offsets are read: see kCheckedEntryBound.
template <class F>
bool ForEachCheckedEntry(std::uint32_t n, F&& check) {
    // Keeps n - 1 and dense - 1 below from wrapping around.
    if (n == 0) return true;
    const std::uint32_t dense = n < kCheckedEntryBound ? n : kCheckedEntryBound;
    for (std::uint32_t i = 0; i < dense; ++i)
        if (!check(i)) return false;
    if (n > dense) {
        const std::uint64_t rest = n - dense;
        // Up to 8192 entries samples equals rest, the formula below becomes dense - 1 + k, and no
        // entry is skipped.
        const std::uint64_t samples = rest < kCheckedEntryBound ? rest : kCheckedEntryBound;
        // For n = 10000, dense is 4096, rest 5904 and samples 4096: k = 1 reads entry 4097 and k =
        // 4096 reads 9999. The 64-bit types keep rest * k from overflowing.
        for (std::uint64_t k = 1; k <= samples; ++k) {
            // Evenly over (dense, n - 1]; the last sample is the last entry.
            const auto i = static_cast<std::uint32_t>(dense - 1 + (rest * k + samples - 1) / samples);
            if (!check(i)) return false;
        }
    }
    return true;
}

}  // namespace

namespace {

// Whether the container's packet at offset holds the first byte of a
// sequence header start code: what a reader restarting there looks for.
bool PacketHoldsSequenceHeader(QETPlatform::File& file, std::uint64_t offset, QETDemux::CDemuxer& demuxer) {
    // A pack can be a few kilobytes; its payload is all that counts.
    constexpr std::size_t kLook = 16 * 1024;
    std::vector<std::uint8_t> bytes(kLook);
    const std::int64_t got = file.ReadAt(bytes.data(), bytes.size(), offset);
    if (got <= 0) return false;
    demuxer.Reset(offset, true);
    QETDemux::EsChunk out;
    demuxer.Push(bytes.data(), static_cast<std::size_t>(got), out);
    // Ends up as the end, within out.bytes, of the payload from the packet at offset. It stays 0
    // when no run came from there, and then no hit can pass the test below.
    std::uint64_t inPacket = 0;
    for (const QETDemux::PayloadRun& run : out.runs)
        if (run.packetOffset == offset) inPacket = run.esOffset + run.length;
    static constexpr std::uint8_t kHeader[4] = {0x00, 0x00, 0x01, 0xB3};
    const void* hit = memmem(out.bytes.data(), out.bytes.size(), kHeader, sizeof kHeader);
    // Only the first byte has to lie in the packet: with inPacket 2000, a code starting at 1998
    // counts, one at 2000 does not.
    return hit && static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(hit) - out.bytes.data()) < inPacket;
}

}  // namespace

std::string CheckRestoredIndex(std::u16string_view path, double duration, const NM2VIndexer::SeekTable& seek,
                               const NM2VIndexer::PtsTable& pts, const NM2VIndexer::OffsetTable& offsets,
                               const QETDemux::VideoSelection& selection) {
    const std::uint32_t n = pts.Length();
    if (offsets.Length() != n) return "the document holds a different number of offsets and times";
    if (!std::isfinite(duration) || duration < 0) return "the duration is not a time";

    for (std::uint32_t i = 0; i < n; ++i) {
        // Has to precede the order test, since every comparison with a NaN is false and would let
        // it through.
        if (!std::isfinite(pts[i])) return At("a time that is not a number", i);
        // Equal times may follow each other, equal offsets may not.
        if (i > 0 && pts[i] < pts[i - 1]) return At("times go backwards", i);
        if (i > 0 && offsets[i] <= offsets[i - 1]) return At("offsets do not increase", i);
    }
    if (n > 0 && duration < pts[n - 1] - pts[0]) return "the duration ends before the last entry";
    for (std::uint32_t s = 0; s < seek.Length(); ++s) {
        if (seek[s] < 0 || seek[s] >= static_cast<std::int64_t>(n)) {
            char text[96];
            std::snprintf(text, sizeof text, "seek slot %u names no entry", s);
            return text;
        }
        if (s > 0 && seek[s] < seek[s - 1]) {
            char text[96];
            std::snprintf(text, sizeof text, "seek slot %u goes backwards", s);
            return text;
        }
    }
    // With no entries any seek slot was refused above, so an index reaching this point is wholly
    // empty and needs no file.
    if (n == 0) return {};

    QETPlatform::File file = QETPlatform::File::OpenForRead(std::u16string(path));
    std::uint64_t size = 0;
    if (!file.IsOpen() || !file.Size(&size)) return "the file cannot be read";
    // The size comparison comes first so that the subtraction cannot wrap. In a file of 100 bytes
    // the last offset may be 96, which leaves room for the 4 bytes of a start code.
    if (offsets[0] < 0 || static_cast<std::uint64_t>(offsets[n - 1]) > size || size - offsets[n - 1] < 4)
        return "offsets lie outside the file";
    std::string refusal;
    const auto demuxer = QETDemux::MakeDemuxer(selection);
    ForEachCheckedEntry(n, [&](std::uint32_t i) {
        if (demuxer) {
            if (!PacketHoldsSequenceHeader(file, static_cast<std::uint64_t>(offsets[i]), *demuxer)) {
                refusal = At("no sequence header", i);
                return false;
            }
            return true;
        }
        unsigned char code[4] = {};
        if (file.ReadAt(code, 4, static_cast<std::uint64_t>(offsets[i])) != 4) {
            refusal = At("the file cannot be read", i);
            return false;
        }
        if (code[0] != 0 || code[1] != 0 || code[2] != 1 || code[3] != 0xB3) {
            refusal = At("no sequence header", i);
            return false;
        }
        return true;
    });
    return refusal;
}

}  // namespace NM2VSettings
