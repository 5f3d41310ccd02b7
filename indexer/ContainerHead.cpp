/*
 * Judges from a file's first bytes whether it holds a bare elementary stream or a container, and
 * puts the verdict into words. ProbeContainerHead reads a growing prefix of the file and passes it
 * to JudgeContainerHead, which starts from an empty result each round, so nothing found in a
 * shorter prefix lingers. ErrorCode::None means only that the head was read; whether a video
 * stream was found must be taken from the report.
 */
#include "indexer/ContainerHead.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "demux/Demuxer.h"
#include "platform/File.h"

namespace NM2VIndexer {

namespace {

// Enough to tell an elementary stream from a container.
constexpr std::size_t kDetectBytes = 64 * 1024;
// A container's head is read in growing steps until its video shows.
constexpr std::size_t kFirstProbeBytes = 1u << 20;

// The first PES time stamp of the served stream in the head.
void FindFirstPts(const std::uint8_t* head, std::size_t length, ContainerHead* out) {
    const auto demuxer = QETDemux::MakeDemuxer(out->Selection());
    if (!demuxer) return;
    QETDemux::EsChunk chunk;
    constexpr std::size_t kStep = 64 * 1024;
    for (std::size_t at = 0; at < length; at += kStep) {
        chunk.Clear();
        demuxer->Push(head + at, std::min(kStep, length - at), chunk);
        for (const QETDemux::PayloadRun& run : chunk.runs) {
            // A payload can start a PES packet without a time stamp; such runs are passed over,
            // and hasFirstPts stays false when the head holds no stamped one.
            if (run.pesStart && run.hasPts) {
                out->hasFirstPts = true;
                out->firstPts = run.pts;
                return;
            }
        }
    }
}

}  // namespace

std::string ContainerHead::Summary() const {
    const QETDemux::ContainerKind kind = report.kind;
    if (kind == QETDemux::ContainerKind::Elementary) return "MPEG video elementary stream";
    const std::string name(QETDemux::ContainerKindName(kind));
    const bool transport = QETDemux::IsTransport(kind);
    if (report.video < 0) {
        if (report.requestedMissing) return name + " without that MPEG-1/2 video stream: " + report.Describe();
        return name + " without MPEG-1/2 video: " + report.Describe();
    }
    // video is an index into streams, negative for none, so this lookup relies on the return
    // above.
    const QETDemux::StreamInfo& video = report.streams[static_cast<std::size_t>(report.video)];
    std::string text = name + ", video " + QETDemux::StreamIdText(transport, video.id);
    if (report.scrambled) text += " (scrambled: it cannot be read)";
    return text;
}

void JudgeContainerHead(const std::uint8_t* head, std::size_t length, std::uint32_t requested, ContainerHead* out) {
    *out = ContainerHead();
    out->report = QETDemux::ProbeContainer(head, length, requested);
    if (out->report.kind != QETDemux::ContainerKind::Elementary && out->report.video >= 0)
        FindFirstPts(head, length, out);
}

ErrorCode ProbeContainerHead(const std::u16string& path, std::uint32_t requested, ContainerHead* out) {
    *out = ContainerHead();
    QETPlatform::File file = QETPlatform::File::OpenForRead(path);
    if (!file.IsOpen()) return ErrorCode::FileAccess;
    std::vector<std::uint8_t> head;
    try {
        head.resize(kDetectBytes);
    } catch (const std::bad_alloc&) {
        return ErrorCode::Memory;
    }
    std::int64_t got = file.ReadAt(head.data(), head.size(), 0);
    if (got < 0) return ErrorCode::FileAccess;
    head.resize(static_cast<std::size_t>(got));
    if (QETDemux::DetectContainer(head.data(), head.size()) == QETDemux::ContainerKind::Elementary)
        return ErrorCode::None;

    // A container: read on until the video stream shows, or the limit.
    bool atEnd = head.size() < kDetectBytes;
    // The first round grows the head from 65536 to 1048576 bytes by reading 983040 more at offset
    // 65536; later rounds double the target up to the limit.
    for (std::size_t want = kFirstProbeBytes;; want = std::min(want * 2, QETDemux::kContainerProbeBytes)) {
        if (!atEnd && head.size() < want) {
            const std::size_t had = head.size();
            try {
                head.resize(want);
            } catch (const std::bad_alloc&) {
                return ErrorCode::Memory;
            }
            got = file.ReadAt(head.data() + had, want - had, had);
            if (got < 0) return ErrorCode::FileAccess;
            head.resize(had + static_cast<std::size_t>(got));
            // A short read counts as the end of the file; a file of exactly 65536 bytes gets here
            // with nothing more read and is judged once.
            atEnd = head.size() < want;
        }
        JudgeContainerHead(head.data(), head.size(), requested, out);
        // The last test ends the search in a long file without video: at the limit want stops
        // growing, and the loop would judge the same bytes forever.
        if (out->report.video >= 0 || atEnd || want >= QETDemux::kContainerProbeBytes) return ErrorCode::None;
    }
}

}  // namespace NM2VIndexer
