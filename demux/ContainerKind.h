// The kinds of file the reader serves: a bare video elementary stream, or one
// of the containers MPEG-1/2 video is carried in.
#pragma once

#include <cstdint>
#include <string_view>

namespace QETDemux {

enum class ContainerKind : std::uint8_t {
    Elementary = 0,       // a bare video elementary stream, no container
    SystemStream = 1,     // MPEG-1 system stream (packs with MPEG-1 pack headers)
    ProgramStream = 2,    // MPEG-2 program stream, DVD VOB included
    TransportStream = 3,  // 188-byte transport packets
    M2ts = 4,             // 192-byte packets: a 4-byte time-code prefix, then a transport packet
};

// "elementary stream", "MPEG-1 system stream", "MPEG-2 program stream",
// "MPEG-2 transport stream", "MPEG-2 transport stream (M2TS)".
std::string_view ContainerKindName(ContainerKind kind) noexcept;

// Short fixed tags for object names, documents and JSON: "es", "system",
// "ps", "ts", "m2ts".
std::string_view ContainerKindTag(ContainerKind kind) noexcept;
bool ContainerKindFromTag(std::string_view tag, ContainerKind* kind) noexcept;

constexpr bool IsTransport(ContainerKind kind) noexcept {
    return kind == ContainerKind::TransportStream || kind == ContainerKind::M2ts;
}
constexpr bool IsProgram(ContainerKind kind) noexcept {
    return kind == ContainerKind::SystemStream || kind == ContainerKind::ProgramStream;
}

// Bytes of one packet with its prefix: 188 or 192; 0 for the other kinds.
constexpr std::uint32_t PacketSize(ContainerKind kind) noexcept {
    return kind == ContainerKind::TransportStream ? 188u : kind == ContainerKind::M2ts ? 192u : 0u;
}

// The video stream of a file that the reader serves.
struct VideoSelection {
    ContainerKind kind = ContainerKind::Elementary;
    // Transport streams: the PID; program and system streams: the PES
    // stream_id (0xE0..0xEF); elementary streams: 0.
    std::uint32_t streamId = 0;

    bool IsContainer() const noexcept { return kind != ContainerKind::Elementary; }
    friend bool operator==(const VideoSelection&, const VideoSelection&) = default;
};

}  // namespace QETDemux
