/*
 * Walks the elements of a stream's head to list the streams found, then goes over that list to
 * settle each coding and pick the video stream. The walk guesses a coding from the stream_id or
 * the substream byte; afterwards the program stream map, and for MPEG video the payload itself,
 * may override the guess. The map waits for the second pass because it can come after packets of
 * the streams it describes.
 */
#include "demux/ProgramProbe.h"

#include <algorithm>
#include <vector>

#include "demux/PayloadSniff.h"
#include "demux/PesHeader.h"
#include "demux/ProgramElements.h"
#include "demux/PsiSections.h"

namespace QETDemux {

namespace {

bool IsVideoStreamId(std::uint8_t id) { return id >= 0xE0 && id <= 0xEF; }
bool IsAudioStreamId(std::uint8_t id) { return id >= 0xC0 && id <= 0xDF; }

// The first entry for an id stays: a later packet with the same id changes nothing, so indexes
// into report.streams are stable.
void Note(ContainerReport& report, std::uint32_t id, StreamCodec codec) {
    const bool listed =
        std::any_of(report.streams.begin(), report.streams.end(), [&](const StreamInfo& s) { return s.id == id; });
    if (!listed) report.streams.push_back({id, codec, 0, 0});
}

}  // namespace

StreamCodec DvdSubstreamCodec(std::uint8_t substream) noexcept {
    if (substream >= 0x20 && substream <= 0x3F) return StreamCodec::Subpicture;
    if (substream >= 0x80 && substream <= 0x87) return StreamCodec::Ac3Audio;
    if (substream >= 0x88 && substream <= 0x8F) return StreamCodec::DtsAudio;
    if (substream >= 0xA0 && substream <= 0xA7) return StreamCodec::LpcmAudio;
    return StreamCodec::Private;
}

void ProbeProgram(const std::uint8_t* head, std::size_t length, std::uint32_t requested, ContainerReport& report) {
    std::vector<PsmStream> map;
    bool haveMap = false;
    for (std::size_t at = std::size_t(report.firstPacket); at + 4 <= length;) {
        const Element e = ReadElement(head + at, length - at);
        if (e.kind == ElementKind::NeedMore) break;
        if (e.kind == ElementKind::Invalid) {
            // Starting one byte further on guarantees progress; with no start code left the result
            // is length, which ends the loop.
            at = FindSystemStartCode(head, at + 1, length);
            continue;
        }
        // A packet is recognised from its first 6 bytes, so the head may end inside it: only these
        // bytes may be read.
        const std::size_t have = std::min<std::size_t>(e.size, length - at);
        const std::uint8_t* p = head + at;
        if (e.kind == ElementKind::Packet) {
            // A map that is cut off or fails to parse leaves haveMap false, and a later copy gets
            // its chance.
            if (e.code == kProgramStreamMapId && !haveMap && have == e.size) {
                haveMap = ParseProgramStreamMap(p, have, &map);
            } else if (e.code == kPrivateStream1Id) {
                PesHeader header;
                if (ParsePesHeader(p, have, &header) == PesParse::Complete && header.headerLength < have) {
                    const std::uint8_t sub = p[header.headerLength];
                    // Substream 0x80 becomes id 0xBD80, AC-3; being above 0xFF, it cannot clash
                    // with a plain stream_id.
                    Note(report, 0xBD00u + sub, DvdSubstreamCodec(sub));
                }
            } else if (e.code == kPrivateStream2Id) {
                Note(report, e.code, StreamCodec::Navigation);
            } else if (IsAudioStreamId(e.code)) {
                Note(report, e.code, StreamCodec::MpegAudio);
            } else if (IsVideoStreamId(e.code)) {
                Note(report, e.code, StreamCodec::MpegVideo);
            }
        }
        at += e.size;
    }

    for (std::size_t i = 0; i < report.streams.size(); ++i) {
        StreamInfo& s = report.streams[i];
        // The map is keyed by one-byte stream_ids, so substreams keep the coding of their range.
        if (s.id > 0xFF) continue;
        const auto mapped =
            std::find_if(map.begin(), map.end(), [&](const PsmStream& m) { return m.streamId == s.id; });
        if (mapped != map.end()) {
            s.streamType = mapped->streamType;
            // A stream_type of unknown coding is recorded but does not displace the guess.
            if (mapped->codec != StreamCodec::Unknown) s.codec = mapped->codec;
        }
        if (!IsVideoStreamId(std::uint8_t(s.id))) continue;
        if (!IsMpegVideo(s.codec)) continue;  // the map says it is some other video
        const HeadVideo video = ProbeHeadVideo({report.kind, s.id}, head, length, report.firstPacket);
        if (video.codec != StreamCodec::Unknown) s.codec = video.codec;
        // The first MPEG video stream wins unless an id was requested, so report.video has to be
        // negative on entry.
        if (report.video < 0 && IsMpegVideo(s.codec) && (requested == 0 || s.id == requested)) {
            report.video = int(i);
            report.scrambled = video.scrambled;
        }
    }
    // A requested id also counts as missing when the stream exists but is not MPEG video.
    report.requestedMissing = requested != 0 && report.video < 0;
}

}  // namespace QETDemux
