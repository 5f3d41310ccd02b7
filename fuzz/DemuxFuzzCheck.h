// What both demuxer fuzz targets check: the output of a file in pieces is the
// output of the file in one piece, runs cover the bytes in order, and the
// probe of the same bytes neither crashes nor reads outside them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "demux/ContainerProbe.h"
#include "demux/Demuxer.h"

namespace qet_fuzz {

inline void Check(bool ok) {
    if (!ok) std::abort();
}

inline std::unique_ptr<std::uint8_t[]> Exact(const std::uint8_t* data, std::size_t n) {
    std::unique_ptr<std::uint8_t[]> p(new std::uint8_t[n ? n : 1]);
    if (n) std::memcpy(p.get(), data, n);
    return p;
}

// control: byte 0 of the input (bits 0-2 the number of cuts, bit 4
// midStream); rest[0 ..]: the cuts' bytes, then the file.
inline void CheckCutIndependence(const QETDemux::VideoSelection& selection, std::uint8_t control,
                                 const std::uint8_t* rest, std::size_t size) {
    const std::size_t cutCount = control & 7;
    const bool midStream = control & 0x10;
    if (size < 2 * cutCount) return;
    const std::uint8_t* file = rest + 2 * cutCount;
    const std::size_t n = size - 2 * cutCount;
    std::vector<std::size_t> cuts;
    for (std::size_t i = 0; i < cutCount; ++i) cuts.push_back((rest[2 * i] | rest[2 * i + 1] << 8) % (n + 1));
    std::sort(cuts.begin(), cuts.end());
    cuts.push_back(n);

    auto whole = Exact(file, n);
    QETDemux::ContainerReport report = QETDemux::ProbeContainer(whole.get(), n, selection.streamId);
    Check(report.video < int(report.streams.size()) && report.firstPacket <= n);
    (void)report.Describe();

    std::unique_ptr<QETDemux::CDemuxer> one = QETDemux::MakeDemuxer(selection);
    std::unique_ptr<QETDemux::CDemuxer> pieces = QETDemux::MakeDemuxer(selection);
    QETDemux::EsChunk a, b;
    one->Reset(0, midStream);
    one->Push(whole.get(), n, a);
    one->Finish(a);
    pieces->Reset(0, midStream);
    std::size_t begin = 0;
    for (std::size_t end : cuts) {
        auto piece = Exact(file + begin, end - begin);
        pieces->Push(piece.get(), end - begin, b);
        begin = end;
    }
    pieces->Finish(b);

    Check(a.bytes == b.bytes && a.runs.size() == b.runs.size());
    std::uint64_t es = 0;
    for (std::size_t i = 0; i < a.runs.size(); ++i) {
        const QETDemux::PayloadRun &x = a.runs[i], &y = b.runs[i];
        Check(x.esOffset == y.esOffset && x.length == y.length && x.headLength == y.headLength &&
              x.packetOffset == y.packetOffset && x.packetStride == y.packetStride && x.pesStart == y.pesStart &&
              x.hasPts == y.hasPts && x.pts == y.pts);
        Check(x.esOffset == es && x.length > 0 && x.packetOffset < n && (x.pesStart || !x.hasPts));
        // A stretch: a head, then whole payloads of packets inside the file.
        Check(x.headLength > 0 && x.headLength <= x.length &&
              (x.headLength == x.length ||
               (x.packetStride != 0 && (x.length - x.headLength) % QETDemux::kWholePayloadBytes == 0 &&
                x.PacketOf(x.esOffset + x.length - 1) < n)));
        es += x.length;
    }
    Check(es == a.bytes.size() && one->EsPosition() == es && pieces->EsPosition() == es);
    const QETDemux::DemuxCounters &c = one->Counters(), &d = pieces->Counters();
    Check(c == d);
    Check(c.skippedBytes <= n);
}

}  // namespace qet_fuzz
