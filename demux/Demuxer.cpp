/*
 * Chooses the demuxer by container kind: a transport stream's id is cut to its 13 PID bits, a
 * program stream's to the 8 bits of a stream_id.
 */
#include "demux/Demuxer.h"

#include "demux/ProgramDemuxer.h"
#include "demux/TransportDemuxer.h"

namespace QETDemux {

std::unique_ptr<CDemuxer> MakeDemuxer(const VideoSelection& selection) {
    if (IsTransport(selection.kind))
        return std::make_unique<CTransportDemuxer>(std::uint16_t(selection.streamId & 0x1FFF),
                                                   PacketSize(selection.kind));
    if (IsProgram(selection.kind)) return std::make_unique<CProgramDemuxer>(std::uint8_t(selection.streamId));
    return nullptr;
}

}  // namespace QETDemux
