// The streams of a program or system stream's head, in order of first
// appearance, told apart by stream_id, private stream 1's substream byte,
// the program stream map and the video payload.
#pragma once

#include <cstddef>
#include <cstdint>

#include "demux/ContainerProbe.h"

namespace QETDemux {

// Fills report.streams, video, requestedMissing and scrambled; report.kind
// and firstPacket are set.
void ProbeProgram(const std::uint8_t* head, std::size_t length, std::uint32_t requested, ContainerReport& report);

// The coding of a DVD substream of private stream 1 by its id.
StreamCodec DvdSubstreamCodec(std::uint8_t substream) noexcept;

}  // namespace QETDemux
