/*
 * Classifies the head of a file and gathers what a reader needs to choose its video stream.
 * DetectContainer tries the two transport packet grids first, then looks for a pack header, and
 * falls back to an elementary stream. ProbeContainer passes that kind and the first packet's
 * offset on in one report to the transport or program prober. Selection and Describe only read
 * that report.
 */
#include "demux/ContainerProbe.h"

#include <algorithm>
#include <limits>

#include "demux/ProgramElements.h"
#include "demux/ProgramProbe.h"
#include "demux/TransportProbe.h"
#include "demux/TransportSync.h"
#include "syntax/StartCodeSearch.h"

namespace QETDemux {

namespace {

// Packets in sync that make a transport stream (fewer when the head is short).
constexpr std::uint32_t kDetectPackets = 8;

// The offset below one packet from which packetSize-byte packets are in
// sync, or packetSize when there is none.
std::size_t TransportGrid(const std::uint8_t* head, std::size_t length, std::uint32_t packetSize) {
    for (std::size_t k = 0; k < packetSize && k < length; ++k) {
        // Whole packets that fit from k on, capped at 8: for a 1000-byte head and 188-byte
        // packets, k = 60 gives 5 and k = 61 gives 4.
        const std::uint32_t fit = std::uint32_t(std::min<std::size_t>((length - k) / packetSize, kDetectPackets));
        // A head shorter than two packets counts only from its first byte.
        if (fit == 0 || (fit == 1 && k != 0)) continue;
        if (PacketsInSync(head, length, k, packetSize, fit)) return k;
    }
    return packetSize;
}

}  // namespace

ContainerKind DetectContainer(const std::uint8_t* head, std::size_t length, std::uint64_t* firstPacket) noexcept {
    if (firstPacket) *firstPacket = 0;
    for (const ContainerKind kind : {ContainerKind::TransportStream, ContainerKind::M2ts}) {
        const std::size_t at = TransportGrid(head, length, PacketSize(kind));
        // One packet size is the "no grid" answer, since a real offset is smaller; an empty head
        // gets it for both sizes.
        if (at == PacketSize(kind)) continue;
        if (firstPacket) *firstPacket = at;
        return kind;
    }
    // A pack start code: no video elementary stream holds one.
    const auto n = std::uint32_t(std::min<std::size_t>(length, std::numeric_limits<std::uint32_t>::max()));
    for (QETSyntax::StartCodeHit hit = QETSyntax::FindStartCode(head, n, 0); hit.Found();
         hit = QETSyntax::FindStartCode(head, n, hit.position + 1)) {
        // The byte after the start code decides the kind, so a code at the very end of the head
        // cannot count.
        if (hit.code != QETSyntax::StartCodeValue(kPackStartCode) || hit.position + 4 >= n) continue;
        const std::uint8_t marker = head[hit.position + 4];
        ContainerKind kind;
        // MPEG-1 has 0010 in the top four bits (0x21 matches), MPEG-2 has 01 in the top two (0x44
        // matches). After another marker the search goes on.
        if ((marker & 0xF0) == 0x20)
            kind = ContainerKind::SystemStream;
        else if ((marker & 0xC0) == 0x40)
            kind = ContainerKind::ProgramStream;
        else
            continue;
        if (firstPacket) *firstPacket = hit.position;
        return kind;
    }
    return ContainerKind::Elementary;
}

ContainerReport ProbeContainer(const std::uint8_t* head, std::size_t length, std::uint32_t requested) {
    ContainerReport report;
    report.kind = DetectContainer(head, length, &report.firstPacket);
    // An elementary stream has no ids to choose from, so a nonzero request is missing there by
    // definition.
    if (IsTransport(report.kind))
        ProbeTransport(head, length, requested, report);
    else if (IsProgram(report.kind))
        ProbeProgram(head, length, requested, report);
    else
        report.requestedMissing = requested != 0;
    return report;
}

VideoSelection ContainerReport::Selection() const {
    // Without a served stream the id is 0, the same value that asks ProbeContainer for the first
    // video stream.
    if (video < 0 || std::size_t(video) >= streams.size()) return {kind, 0};
    return {kind, streams[std::size_t(video)].id};
}

std::string ContainerReport::Describe() const {
    if (streams.empty()) return "no streams";
    std::string text;
    for (const StreamInfo& s : streams) {
        if (!text.empty()) text += ", ";
        text += StreamCodecName(s.codec);
        text += " (";
        text += StreamIdText(IsTransport(kind), s.id);
        text += ")";
    }
    return text;
}

}  // namespace QETDemux
