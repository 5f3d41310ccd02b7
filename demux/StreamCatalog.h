// What a container holds: its elementary streams, by id and coding, as its
// tables (PAT/PMT, program stream map) and its first packets show them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace QETDemux {

enum class StreamCodec : std::uint8_t {
    Unknown = 0,
    Mpeg1Video,
    Mpeg2Video,
    MpegVideo,  // MPEG-1 or MPEG-2 video, not told apart yet
    H264Video,
    HevcVideo,
    Mpeg4Video,
    Vc1Video,
    OtherVideo,
    MpegAudio,
    AacAudio,
    Ac3Audio,
    Eac3Audio,
    DtsAudio,
    LpcmAudio,
    OtherAudio,
    Subpicture,  // DVD sub-pictures
    Navigation,  // DVD navigation packs (private stream 2)
    Subtitle,    // DVB subtitles, teletext
    Private,     // private data of no known kind
};

// "MPEG-1 video", "MPEG-2 video", "MPEG-1/2 video", "H.264 video", "HEVC
// video", "MPEG-4 video", "VC-1 video", "video", "MPEG audio", "AAC audio",
// "AC-3 audio", "E-AC-3 audio", "DTS audio", "LPCM audio", "audio", "DVD
// sub-pictures", "DVD navigation", "subtitles", "private data", "unknown".
std::string_view StreamCodecName(StreamCodec codec) noexcept;

constexpr bool IsMpegVideo(StreamCodec codec) noexcept {
    return codec == StreamCodec::Mpeg1Video || codec == StreamCodec::Mpeg2Video || codec == StreamCodec::MpegVideo;
}
bool IsVideo(StreamCodec codec) noexcept;
bool IsAudio(StreamCodec codec) noexcept;

struct StreamInfo {
    // Transport streams: the PID.  Program and system streams: the PES
    // stream_id; the substreams of private stream 1 (DVD audio and
    // sub-pictures) as 0xBD00 + substream id.
    std::uint32_t id = 0;
    StreamCodec codec = StreamCodec::Unknown;
    std::uint8_t streamType = 0;  // PMT or program stream map stream_type; 0 when there is none
    std::uint16_t program = 0;    // transport streams: the program_number; else 0
    friend bool operator==(const StreamInfo&, const StreamInfo&) = default;
};

// "PID 0x0100" for transport streams, "stream 0xE0" (or "substream 0x80" of
// private stream 1) for program streams.
std::string StreamIdText(bool transport, std::uint32_t id);

}  // namespace QETDemux
