// Appending a demuxer's output to an EsChunk: one run and one copy for each
// packet's payload.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "demux/PayloadRun.h"

namespace QETDemux {

// The PES start that the next run carries.
struct PesStartMark {
    bool armed = false;
    bool hasPts = false;
    std::uint64_t pts = 0;
};

// Room for `bytes` more bytes and `runs` more runs, growing geometrically so
// that many small pushes into one chunk stay linear.
inline void MakeRoom(EsChunk& out, std::size_t bytes, std::size_t runs) {
    // From the capacity, not the size: a chunk cleared after each piece keeps
    // its storage when the next piece asks for a little more.
    if (out.bytes.capacity() - out.bytes.size() < bytes)
        out.bytes.reserve(std::max(out.bytes.size() + bytes, 2 * out.bytes.capacity()));
    if (out.runs.capacity() - out.runs.size() < runs)
        out.runs.reserve(std::max(out.runs.size() + runs, 2 * out.runs.capacity()));
}

// Appends p[0 .. n-1] (n > 0) as one run from the packet at packetOffset; the
// mark goes to this run and is cleared.
inline void AppendRun(EsChunk& out, const std::uint8_t* p, std::uint32_t n, std::uint64_t packetOffset,
                      std::uint64_t& esPosition, PesStartMark& mark) {
    PayloadRun run;
    run.esOffset = esPosition;
    run.length = n;
    run.packetOffset = packetOffset;
    run.pesStart = mark.armed;
    run.hasPts = mark.hasPts;
    run.pts = mark.pts;
    mark = PesStartMark{};
    out.runs.push_back(run);
    out.bytes.insert(out.bytes.end(), p, p + n);
    esPosition += n;
}

}  // namespace QETDemux
