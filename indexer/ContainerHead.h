// The container of a file, judged from its head: its kind, its streams, the
// video stream a reader serves and the first presentation time of that
// stream.  An elementary stream is told after a few kilobytes; a container
// is read until its video stream shows, at most QETDemux::kContainerProbeBytes.
#pragma once

#include <cstdint>
#include <string>

#include "demux/ContainerProbe.h"
#include "platform/ErrorCode.h"

namespace NM2VIndexer {

using QETPlatform::ErrorCode;

struct ContainerHead {
    QETDemux::ContainerReport report;
    // The served stream's first PES time stamp in the head (90 kHz).
    bool hasFirstPts = false;
    std::uint64_t firstPts = 0;

    // The served stream, as the indexer and the file reader take it.
    QETDemux::VideoSelection Selection() const { return report.Selection(); }
    // A container the reader cannot serve: none of its streams is MPEG-1/2
    // video (or not the one asked for), or that stream is scrambled.
    bool Unservable() const {
        return report.kind != QETDemux::ContainerKind::Elementary && (report.video < 0 || report.scrambled);
    }
    // For a container: "MPEG-2 transport stream, video PID 0x0100", or
    // why it cannot be served ("MPEG-2 transport stream without MPEG-1/2
    // video: H.264 video (PID 0x0100), AAC audio (PID 0x0101)").  For an
    // elementary stream: "MPEG video elementary stream".
    std::string Summary() const;
};

// Reads the head of the file at path.  requested: 0 for the first MPEG-1/2
// video stream, else the PID or stream_id to serve.  FileAccess when the
// file cannot be opened or read, Memory without a buffer.
ErrorCode ProbeContainerHead(const std::u16string& path, std::uint32_t requested, ContainerHead* out);

// The same judgement on a head already read (bytes of the file from offset 0).
void JudgeContainerHead(const std::uint8_t* head, std::size_t length, std::uint32_t requested, ContainerHead* out);

}  // namespace NM2VIndexer
