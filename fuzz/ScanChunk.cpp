// Fuzzes the chunk scanner over arbitrary pieces.  The input's first bytes
// choose where the stream is cut; each piece gets its own exactly sized heap
// block so that a read outside it is caught.  The piece scanner must give the
// index of one ScanChunk over the whole stream, and finalisation must keep the
// seek table's invariants.
#include "indexer/ScanChunk.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "indexer/FileScanner.h"
#include "indexer/FinalizeIndex.h"
#include "syntax/StartCodeSearch.h"

namespace {

using namespace NM2VIndexer;
using namespace QETSyntax;

std::unique_ptr<std::uint8_t[]> Exact(const std::uint8_t* data, std::size_t n) {
    std::unique_ptr<std::uint8_t[]> p(new std::uint8_t[n ? n : 1]);
    if (n) std::memcpy(p.get(), data, n);
    return p;
}

template <class T>
bool SameTable(const IndexTable<T>& a, const IndexTable<T>& b) {
    if (a.Length() != b.Length()) return false;
    return a.Length() == 0 || std::memcmp(a.Data(), b.Data(), sizeof(T) * a.Length()) == 0;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // Byte 0: number of cuts (0..7); then two bytes per cut; the rest is the stream.
    const std::size_t cutCount = data[0] % 8;
    const std::size_t header = 1 + 2 * cutCount;
    if (size < header) return 0;
    const std::uint8_t* stream = data + header;
    const std::size_t n = size - header;
    std::vector<std::size_t> cuts;
    for (std::size_t i = 0; i < cutCount; ++i) cuts.push_back((data[1 + 2 * i] | data[2 + 2 * i] << 8) % (n + 1));
    std::sort(cuts.begin(), cuts.end());
    cuts.push_back(n);

    // One piece holding everything.
    auto whole = Exact(stream, n);
    OffsetTable o;
    PtsTable p;
    TemporalReferenceTable t;
    GroupLengthTable g;
    ScanState reference(o, p, t, g);
    reference.pieceData = whole.get();
    reference.pieceLength = std::uint32_t(n);
    ScanChunk(reference);

    // The same stream in pieces, plain and with the carry.
    OffsetTable o2;
    PtsTable p2;
    TemporalReferenceTable t2;
    GroupLengthTable g2;
    ScanState plain(o2, p2, t2, g2);
    CPieceScanner scanner;
    std::size_t begin = 0;
    for (std::size_t end : cuts) {
        auto piece = Exact(stream + begin, end - begin);
        plain.pieceData = piece.get();
        plain.pieceLength = std::uint32_t(end - begin);
        plain.pieceOffset = begin;
        ScanChunk(plain);
        Check(scanner.ScanPiece(piece.get(), std::uint32_t(end - begin), begin));
        begin = end;
    }
    Check(scanner.Finish());
    const ScanState& s = scanner.State();
    Check(SameTable(s.offsetTable, o) && SameTable(s.ptsTable, p) && SameTable(s.temporalReferenceTable, t) &&
          SameTable(s.groupLengthTable, g));
    Check(s.groupCount == reference.groupCount && SameBits(s.runningTime, reference.runningTime) &&
          s.sequenceHeaderSeen == reference.sequenceHeaderSeen && s.groupHeaderSeen == reference.groupHeaderSeen &&
          s.frameRateValid == reference.frameRateValid && SameBits(s.frameRate, reference.frameRate) &&
          (!s.sequenceHeaderSeen || s.sequenceHeaderOffset == reference.sequenceHeaderOffset));
    // Plain pieces can only miss entries, never invent them.
    Check(o2.Length() <= o.Length() + cutCount);

    // Finalisation invariants.
    SeekTable seek;
    double duration = -1.0;
    Check(FinalizeIndex(seek, s, &duration));
    const std::uint32_t entries = s.ptsTable.Length();
    if (entries == 0) {
        Check(seek.Length() == 0 && duration == 0.0);
    } else {
        Check(seek.Length() == std::uint64_t(duration / 500.0) + 1 && seek[0] == 0);
        for (std::uint32_t j = 0; j < seek.Length(); ++j) {
            Check(seek[j] >= 0 && seek[j] < std::int64_t(entries));
            if (j) Check(seek[j - 1] <= seek[j]);
        }
    }

    // The vector searches agree with the portable one from every start code,
    // with slices and without.
    for (const SliceCodes slices : {SliceCodes::Found, SliceCodes::Skipped}) {
        for (std::uint32_t from = 0;;) {
            const StartCodeHit a = slices == SliceCodes::Found
                                       ? FindStartCode(whole.get(), std::uint32_t(n), from)
                                       : FindStartCodeOutsideSlices(whole.get(), std::uint32_t(n), from);
            Check(a == FindStartCodePortable(whole.get(), std::uint32_t(n), from, slices));
#if defined(__x86_64__)
            Check(a == FindStartCodeSse2(whole.get(), std::uint32_t(n), from, slices));
#endif
            if (!a.Found()) break;
            from = a.position + 1;
        }
    }
    return 0;
}
