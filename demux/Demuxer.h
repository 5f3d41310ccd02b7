// A streaming demuxer: the bytes of a container file in, the payload of its
// video stream out.  Bytes may be pushed in pieces of any size, cut anywhere
// (inside a packet, a PES header or a pack header): the output does not
// depend on where the pieces are cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "demux/ContainerKind.h"
#include "demux/PayloadRun.h"

namespace QETDemux {

struct DemuxCounters {
    std::uint64_t continuityErrors = 0;  // transport: continuity_counter jumps of the video PID
    std::uint64_t syncLosses = 0;        // sync lost and found again (garbage skipped)
    std::uint64_t skippedBytes = 0;      // bytes outside any packet or pack
    std::uint64_t scrambledPackets = 0;  // of the video stream; their payload is dropped
    std::uint64_t pesErrors = 0;         // PES or pack headers that do not parse
    std::uint64_t truncatedPackets = 0;  // a packet cut by the end of the file
    std::uint64_t transportErrors = 0;   // transport: packets of the video PID with transport_error_indicator; dropped
    std::uint64_t videoMoves = 0;        // transport: the program's PMT moved the video to another PID
    std::uint64_t videoEnds = 0;         // transport: the program's PMT left no MPEG-1/2 video: the video ended there
    friend bool operator==(const DemuxCounters&, const DemuxCounters&) = default;
};

class CDemuxer {
public:
    virtual ~CDemuxer() = default;

    // Starts afresh: the next byte pushed is at fileOffset, the first byte of
    // a transport packet (its M2TS prefix) or of a pack.  Elementary-stream
    // positions count again from 0.  With midStream, the video payload of
    // transport packets before the next PES start counts as elementary
    // stream (a reposition into the middle of a PES); without it, as after
    // construction, it is dropped (the head of a capture that starts inside
    // a PES).  Counters are kept.
    virtual void Reset(std::uint64_t fileOffset, bool midStream) = 0;

    // The next bytes of the file, following the last ones without a gap.
    // Appends to out the video payload that is complete.
    virtual void Push(const std::uint8_t* data, std::size_t length, EsChunk& out) = 0;

    // The end of the file: whatever is held is judged (a packet cut short
    // gives nothing and is counted).  Later pushes are ignored until Reset.
    virtual void Finish(EsChunk& out) = 0;

    virtual const DemuxCounters& Counters() const noexcept = 0;

    // Elementary-stream bytes given out since construction or the last Reset.
    virtual std::uint64_t EsPosition() const noexcept = 0;

    // Whether the bytes pushed since construction showed what the video
    // belongs to (a transport stream's program), which a restart inside the
    // file goes on following.  A reader that may restart anywhere first
    // pushes the file's head until this holds.
    virtual bool ProgramKnown() const noexcept { return true; }
};

// A demuxer for the selection's container, positioned at file offset 0 (see
// Reset); null for an elementary stream.  Throws std::bad_alloc.
std::unique_ptr<CDemuxer> MakeDemuxer(const VideoSelection& selection);

}  // namespace QETDemux
