// Fuzzes the transport stream demuxer and the probe.  Byte 0: the number of
// cuts (bits 0-2), M2TS (bit 3), midStream (bit 4); bytes 1-2: the PID; then
// two little-endian bytes per cut; the rest is the file.  Each piece gets its
// own exactly sized heap block so that a read outside it is caught.  The
// output in pieces must be the output in one, and its runs must cover it.
#include <cstdint>

#include "demux/ContainerProbe.h"
#include "fuzz/DemuxFuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const QETDemux::ContainerKind kind =
        (data[0] & 0x08) ? QETDemux::ContainerKind::M2ts : QETDemux::ContainerKind::TransportStream;
    const std::uint32_t pid = std::uint32_t((data[1] << 8 | data[2]) & 0x1FFF);
    qet_fuzz::CheckCutIndependence({kind, pid}, data[0], data + 3, size - 3);
    return 0;
}
