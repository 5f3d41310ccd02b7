/*
 * Judges a stream's coding from its bytes. ProbeHeadVideo runs a new demuxer over the head and
 * gives the joined payload to SniffVideoCodec, which walks the start codes until a sequence header
 * settles the answer. SniffAudioPes stands apart and looks at a single PES packet.
 */
#include "demux/PayloadSniff.h"

#include "demux/Demuxer.h"
#include "demux/PesHeader.h"
#include "syntax/StartCodes.h"

namespace QETDemux {

namespace {

using QETSyntax::FindStartCodePrefix;

constexpr std::uint8_t kH264SequenceParameterSet = 7;
constexpr std::uint8_t kH264PictureParameterSet = 8;

}  // namespace

StreamCodec SniffVideoCodec(const std::uint8_t* es, std::size_t length) noexcept {
    bool sps = false, pps = false, picture = false;
    for (std::size_t i = FindStartCodePrefix(es, 0, length); i < length; i = FindStartCodePrefix(es, i + 1, length)) {
        const std::uint8_t code = es[i + 3];
        if (code == QETSyntax::kSequenceHeaderCode) {
            // MPEG-2 puts its sequence extension right after the header.
            const std::size_t next = FindStartCodePrefix(es, i + 4, length);
            // The extension test needs the byte after the next start code; when the bytes end
            // before it, MPEG-1 and MPEG-2 cannot be told apart.
            if (next + 4 >= length) return StreamCodec::MpegVideo;
            const bool extension = es[next + 3] == QETSyntax::kExtensionStartCode &&
                                   (es[next + 4] >> 4) == QETSyntax::kSequenceExtensionId;
            return extension ? StreamCodec::Mpeg2Video : StreamCodec::Mpeg1Video;
        }
        // MPEG slice codes 0x07 and 0x08 would pass for parameter sets below, so a picture start
        // code anywhere rules H.264 out.
        picture = picture || code == QETSyntax::kPictureStartCode;
        // An H.264 NAL unit header: forbidden_zero_bit, nal_ref_idc, nal_unit_type.
        if (!(code & 0x80)) {
            // The low five bits are nal_unit_type: 0x67 and 0x27 both give 7, 0x68 gives 8.
            sps = sps || (code & 0x1F) == kH264SequenceParameterSet;
            pps = pps || (code & 0x1F) == kH264PictureParameterSet;
        }
    }
    // MPEG video cut before its first sequence header still shows pictures.
    return sps && pps && !picture ? StreamCodec::H264Video : StreamCodec::Unknown;
}

StreamCodec SniffAudioPes(const std::uint8_t* p, std::size_t n) noexcept {
    PesHeader header;
    if (ParsePesHeader(p, n, &header) != PesParse::Complete || header.streamId < 0xC0 || header.streamId > 0xDF)
        return StreamCodec::Unknown;
    const std::uint8_t* a = p + header.headerLength;
    // The 12-bit frame sync of both; ADTS has layer '00', MPEG audio never.
    const bool adts = n >= header.headerLength + 2 && a[0] == 0xFF && (a[1] & 0xF6) == 0xF0;
    // Mask 0xF6 ignores the version and CRC bits: a second byte of 0xF1 or 0xF9 is ADTS, while
    // 0xFB (layer III) leaves 0xF2 and is MPEG audio.
    return adts ? StreamCodec::AacAudio : StreamCodec::MpegAudio;
}

HeadVideo ProbeHeadVideo(const VideoSelection& selection, const std::uint8_t* head, std::size_t length,
                         std::uint64_t firstPacket) {
    HeadVideo result;
    std::unique_ptr<CDemuxer> demuxer = MakeDemuxer(selection);
    if (!demuxer || firstPacket >= length) return result;
    EsChunk es;
    // Without midStream, transport payload before the first PES start is dropped.
    demuxer->Reset(firstPacket, false);
    demuxer->Push(head + firstPacket, length - std::size_t(firstPacket), es);
    // The program demuxer holds a last video packet back until it sees the four bytes after it;
    // Finish releases that packet.
    demuxer->Finish(es);
    result.codec = SniffVideoCodec(es.bytes.data(), es.bytes.size());
    result.scrambled = demuxer->Counters().scrambledPackets > 0;
    return result;
}

}  // namespace QETDemux
