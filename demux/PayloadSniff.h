// Telling the coding of a stream from its first bytes, where the container's
// tables leave it open (stream_type 0x02 carries MPEG-1 and MPEG-2 alike, a
// program stream's 0xE0 may carry H.264, and some muxers mark MPEG audio as
// private data).
#pragma once

#include <cstddef>
#include <cstdint>

#include "demux/ContainerKind.h"
#include "demux/StreamCatalog.h"

namespace QETDemux {

// From the head of a video elementary stream: MPEG-2 video when its first
// sequence header is followed by a sequence extension, MPEG-1 video when by
// any other start code, MPEG-1/2 video when the bytes end first; with no
// sequence header, H.264 video when the stream holds a sequence and a
// picture parameter set and no MPEG picture start code; else Unknown.
StreamCodec SniffVideoCodec(const std::uint8_t* es, std::size_t length) noexcept;

// From the head of a PES packet p[0 .. n-1] (its header and the payload's
// first bytes): for an audio stream_id (0xC0..0xDF), AAC audio when the
// payload starts with an ADTS header, else MPEG audio; Unknown for other
// stream_ids and for bytes that are no PES header.
StreamCodec SniffAudioPes(const std::uint8_t* p, std::size_t n) noexcept;

struct HeadVideo {
    StreamCodec codec = StreamCodec::Unknown;  // SniffVideoCodec of what the head holds of the stream
    bool scrambled = false;                    // some of its packets in the head are scrambled
};

// Demuxes the selection's stream out of head[firstPacket .. length-1].
HeadVideo ProbeHeadVideo(const VideoSelection& selection, const std::uint8_t* head, std::size_t length,
                         std::uint64_t firstPacket);

}  // namespace QETDemux
