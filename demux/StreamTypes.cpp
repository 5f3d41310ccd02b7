#include "demux/StreamTypes.h"

#include <cstring>

namespace QETDemux {

namespace {

constexpr std::uint8_t kRegistrationDescriptor = 0x05;

// Calls visit(tag, body, bodyLength) for each whole descriptor; stops at one
// that runs past the end.
template <class Visit>
void EachDescriptor(const std::uint8_t* p, std::size_t n, Visit visit) {
    std::size_t i = 0;
    while (i + 2 <= n && i + 2 + p[i + 1] <= n) {
        visit(p[i], p + i + 2, std::size_t(p[i + 1]));
        i += 2 + std::size_t(p[i + 1]);
    }
}

// Stream type 0x06 (PES private data): what its descriptors say it is.
StreamCodec PrivateDataCodec(const std::uint8_t* p, std::size_t n) noexcept {
    StreamCodec codec = StreamCodec::Private;
    EachDescriptor(p, n, [&](std::uint8_t tag, const std::uint8_t* body, std::size_t length) {
        if (codec != StreamCodec::Private) return;
        switch (tag) {
            case 0x6A:
                codec = StreamCodec::Ac3Audio;
                break;  // DVB AC-3
            case 0x7A:
                codec = StreamCodec::Eac3Audio;
                break;  // DVB enhanced AC-3
            case 0x7B:
                codec = StreamCodec::DtsAudio;
                break;  // DVB DTS
            case 0x59:  // DVB subtitling
            case 0x56:  // teletext
            case 0x46:  // VBI teletext
                codec = StreamCodec::Subtitle;
                break;
            case 0x7F:  // DVB extension: AC-4, DTS-HD, DTS-UHD
                if (length >= 1 && (body[0] == 0x15 || body[0] == 0x0E || body[0] == 0x21))
                    codec = StreamCodec::OtherAudio;
                break;
            case kRegistrationDescriptor:
                if (length < 4) break;
                if (std::memcmp(body, "AC-3", 4) == 0)
                    codec = StreamCodec::Ac3Audio;
                else if (std::memcmp(body, "EAC3", 4) == 0)
                    codec = StreamCodec::Eac3Audio;
                else if (std::memcmp(body, "DTS", 3) == 0 && body[3] >= '1' && body[3] <= '3')
                    codec = StreamCodec::DtsAudio;
                else if (std::memcmp(body, "HEVC", 4) == 0)
                    codec = StreamCodec::HevcVideo;
                else if (std::memcmp(body, "VC-1", 4) == 0)
                    codec = StreamCodec::Vc1Video;
                else if (std::memcmp(body, "Opus", 4) == 0 || std::memcmp(body, "BSSD", 4) == 0)
                    codec = StreamCodec::OtherAudio;
                break;
            default:
                break;
        }
    });
    return codec;
}

// The user-private types of a Blu-ray program.
StreamCodec BlurayCodec(std::uint8_t streamType) noexcept {
    switch (streamType) {
        case 0x80:
            return StreamCodec::LpcmAudio;
        case 0x81:
            return StreamCodec::Ac3Audio;
        case 0x82:
        case 0x85:
        case 0x86:
        case 0xA2:
            return StreamCodec::DtsAudio;
        case 0x83:
            return StreamCodec::OtherAudio;  // Dolby TrueHD
        case 0x84:
        case 0xA1:
            return StreamCodec::Eac3Audio;
        case 0x90:
        case 0x91:
        case 0x92:
            return StreamCodec::Subtitle;  // graphics and text subtitles
        case 0xEA:
            return StreamCodec::Vc1Video;
        default:
            return StreamCodec::Unknown;
    }
}

}  // namespace

bool HasRegistration(const std::uint8_t* descriptors, std::size_t length, const char (&format)[5]) noexcept {
    bool found = false;
    EachDescriptor(descriptors, length, [&](std::uint8_t tag, const std::uint8_t* body, std::size_t n) {
        if (tag == kRegistrationDescriptor && n >= 4 && std::memcmp(body, format, 4) == 0) found = true;
    });
    return found;
}

StreamCodec CodecOfStreamType(std::uint8_t streamType, const std::uint8_t* descriptors, std::size_t length,
                              bool bluray) noexcept {
    if (bluray) {
        const StreamCodec codec = BlurayCodec(streamType);
        if (codec != StreamCodec::Unknown) return codec;
    }
    switch (streamType) {
        case 0x01:
            return StreamCodec::Mpeg1Video;
        // Also carries MPEG-1 video (constrained parameters): only the stream tells.
        case 0x02:
            return StreamCodec::MpegVideo;
        case 0x03:
        case 0x04:
            return StreamCodec::MpegAudio;
        case 0x05:  // private sections
        case 0x0D:  // DSM-CC sections
        case 0x15:  // metadata
            return StreamCodec::Private;
        case 0x06:
            return PrivateDataCodec(descriptors, length);
        case 0x0F:
        case 0x11:
        case 0x1C:
            return StreamCodec::AacAudio;
        case 0x10:
            return StreamCodec::Mpeg4Video;
        case 0x1B:
        case 0x1F:  // SVC
        case 0x20:  // MVC
            return StreamCodec::H264Video;
        case 0x24:
        case 0x25:
            return StreamCodec::HevcVideo;
        case 0x42:  // AVS
        case 0xD1:  // Dirac
        case 0xD2:  // AVS2
            return StreamCodec::OtherVideo;
        case 0x81:
            return StreamCodec::Ac3Audio;  // ATSC AC-3
        case 0x87:
            return StreamCodec::Eac3Audio;  // ATSC E-AC-3
        case 0xEA:
            return StreamCodec::Vc1Video;
        // 0x80 is LPCM on Blu-ray (handled above) and user private
        // elsewhere: never video.
        case 0x80:
            return StreamCodec::Private;
        default:
            return StreamCodec::Unknown;
    }
}

}  // namespace QETDemux
