// The streams of a transport stream's head, from its PAT and PMTs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "demux/ContainerProbe.h"

namespace QETDemux {

// Fills report.streams, video, requestedMissing and scrambled; report.kind
// and firstPacket are set.
void ProbeTransport(const std::uint8_t* head, std::size_t length, std::uint32_t requested, ContainerReport& report);

}  // namespace QETDemux
