// Fuzzes the program and system stream demuxer and the probe.  Byte 0: the
// number of cuts (bits 0-2), midStream (bit 4); byte 1: the stream_id; then
// two little-endian bytes per cut; the rest is the file.  Each piece gets its
// own exactly sized heap block so that a read outside it is caught.  The
// output in pieces must be the output in one, and its runs must cover it.
#include <cstdint>

#include "demux/ContainerProbe.h"
#include "fuzz/DemuxFuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    qet_fuzz::CheckCutIndependence({QETDemux::ContainerKind::ProgramStream, data[1]}, data[0], data + 2, size - 2);
    return 0;
}
