/*
 * Turns codings and stream ids into display text and sorts codings into video and audio. The
 * functions keep no state; the two class tests depend on the order in which StreamCodec declares
 * its values.
 */
#include "demux/StreamCatalog.h"

#include <cstdio>

namespace QETDemux {

// The switch has no default, so a compiler can warn when a new enumerator lacks a name; values
// outside the enum end up as "unknown".
std::string_view StreamCodecName(StreamCodec codec) noexcept {
    switch (codec) {
        case StreamCodec::Mpeg1Video:
            return "MPEG-1 video";
        case StreamCodec::Mpeg2Video:
            return "MPEG-2 video";
        case StreamCodec::MpegVideo:
            return "MPEG-1/2 video";
        case StreamCodec::H264Video:
            return "H.264 video";
        case StreamCodec::HevcVideo:
            return "HEVC video";
        case StreamCodec::Mpeg4Video:
            return "MPEG-4 video";
        case StreamCodec::Vc1Video:
            return "VC-1 video";
        case StreamCodec::OtherVideo:
            return "video";
        case StreamCodec::MpegAudio:
            return "MPEG audio";
        case StreamCodec::AacAudio:
            return "AAC audio";
        case StreamCodec::Ac3Audio:
            return "AC-3 audio";
        case StreamCodec::Eac3Audio:
            return "E-AC-3 audio";
        case StreamCodec::DtsAudio:
            return "DTS audio";
        case StreamCodec::LpcmAudio:
            return "LPCM audio";
        case StreamCodec::OtherAudio:
            return "audio";
        case StreamCodec::Subpicture:
            return "DVD sub-pictures";
        case StreamCodec::Navigation:
            return "DVD navigation";
        case StreamCodec::Subtitle:
            return "subtitles";
        case StreamCodec::Private:
            return "private data";
        case StreamCodec::Unknown:
            break;
    }
    return "unknown";
}

// A range test: a new video coding has to be declared between Mpeg1Video and OtherVideo to be
// counted.
bool IsVideo(StreamCodec codec) noexcept {
    return codec >= StreamCodec::Mpeg1Video && codec <= StreamCodec::OtherVideo;
}

// Subpicture and the values after it lie beyond OtherAudio and count as neither audio nor video.
bool IsAudio(StreamCodec codec) noexcept { return codec >= StreamCodec::MpegAudio && codec <= StreamCodec::OtherAudio; }

// Transport is tested first since PIDs may exceed 0xFF too. Otherwise 0xBD80 gives "substream
// 0x80" and 0xE0 gives "stream 0xE0".
std::string StreamIdText(bool transport, std::uint32_t id) {
    char text[32];
    if (transport)
        std::snprintf(text, sizeof text, "PID 0x%04X", unsigned(id));
    else if (id > 0xFF)
        std::snprintf(text, sizeof text, "substream 0x%02X", unsigned(id & 0xFF));
    else
        std::snprintf(text, sizeof text, "stream 0x%02X", unsigned(id));
    return text;
}

}  // namespace QETDemux
