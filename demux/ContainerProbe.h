// Recognising a container from the head of a file, and choosing the video
// stream the reader serves from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "demux/ContainerKind.h"
#include "demux/StreamCatalog.h"

namespace QETDemux {

// Bytes of the head a probe reads at most: enough for the tables and the
// first video packets of any container seen in practice.
inline constexpr std::size_t kContainerProbeBytes = 8u << 20;

// The container kind of a file whose first bytes are head[0 .. length-1]:
// a transport stream when sync bytes repeat every 188 (192) bytes from
// some offset below one packet; a program or system stream when the head
// holds a pack start code (00 00 01 BA, which no video elementary stream
// holds), MPEG-1 or MPEG-2 by the pack header's marker bits; else an
// elementary stream.  *firstPacket: offset of the first packet in sync
// (transport), of the first pack header (program), else 0.
ContainerKind DetectContainer(const std::uint8_t* head, std::size_t length,
                              std::uint64_t* firstPacket = nullptr) noexcept;

struct ContainerReport {
    ContainerKind kind = ContainerKind::Elementary;
    std::uint64_t firstPacket = 0;
    // The streams of the head: PMT order of the first program with video,
    // then of the other programs (transport); first appearance (program).
    std::vector<StreamInfo> streams;
    // Index in streams of the stream served, -1 when there is none.
    int video = -1;
    // A stream was asked for and the head has no MPEG-1/2 video stream of that id.
    bool requestedMissing = false;
    // The served stream's packets are scrambled (transport_scrambling_control
    // or PES_scrambling_control set): it cannot be read.
    bool scrambled = false;

    // The selection for the stream served ({kind, 0} without one).
    VideoSelection Selection() const;
    // What the container holds, for messages: "H.264 video (PID 0x0100),
    // AAC audio (PID 0x0101)"; "no streams" when the head showed none.
    std::string Describe() const;
};

// Probes the head of a file.  requested: 0 serves the first MPEG-1/2 video
// stream (transport streams: of the first program in the PAT that has one),
// else the PID or stream_id to serve.  Never reads past length.
ContainerReport ProbeContainer(const std::uint8_t* head, std::size_t length, std::uint32_t requested = 0);

}  // namespace QETDemux
