// What the demux tests share: whole files demuxed in pieces, the probe of a
// file's head, and ffprobe's view of the same files.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "demux/ContainerProbe.h"
#include "demux/Demuxer.h"
#include "tests/support/TestStreams.h"

namespace qet_demux_test {

using Bytes = std::vector<std::uint8_t>;

// A demuxer's output with a run for each packet (pack): what each one gave.
struct PacketOutput {
    Bytes bytes;
    std::vector<QETDemux::PayloadRun> runs;
};

struct Demuxed {
    PacketOutput es;                              // every push's output, in order, a run for each packet
    std::vector<QETDemux::PayloadRun> stretches;  // the runs as the demuxer gave them
    QETDemux::DemuxCounters counters;
};

// The runs of a demuxer's output split into a run for each packet; a test
// failure when a run is not a head and whole transport payloads.
std::vector<QETDemux::PayloadRun> PacketRuns(const std::vector<QETDemux::PayloadRun>& runs);

// Demuxes bytes[from ..] for the selection (reset at from, midStream as
// given), cut before each offset of cuts (ascending, relative to from), then
// Finish.  Each piece is a heap block of its exact size, so that a read
// beyond it is caught by the sanitizers.
Demuxed Demux(const QETDemux::VideoSelection& selection, const Bytes& bytes, const std::vector<std::size_t>& cuts = {},
              std::size_t from = 0, bool midStream = false);

// The same bytes, runs as the demuxer gave them (every field) and counters.
::testing::AssertionResult SameOutput(const Demuxed& a, const Demuxed& b);

// Cut offsets for pieces of random sizes, small and large, over n bytes.
std::vector<std::size_t> RandomCuts(std::size_t n, unsigned seed);

// The probe of the file's head, as the library reads it.
QETDemux::ContainerReport ProbeBytes(const Bytes& bytes, std::uint32_t requested = 0);

// One stream as ffprobe lists it: its id as our catalogue writes it (PES
// stream_id, 0xBD00 + substream, or PID), its codec_name and program_id.
struct ProbedStream {
    std::uint32_t id = 0;
    std::string codec;
    int program = 0;
};
std::vector<ProbedStream> FfprobeStreams(const std::string& path, bool transport);

// The pts of the first video stream's packets, those that have one.
std::vector<std::uint64_t> FfprobeVideoPts(const std::string& path);

// The catalogue's coding for one of ffprobe's codec_names ("mpeg2video",
// "mp2", "dvd_nav_packet", ...); Unknown for names it has no kind for.
QETDemux::StreamCodec CodecOfFfprobeName(const std::string& name);

using qet_test::FfmpegHasEncoder;

// The container recipes that hold MPEG-1/2 video.
std::vector<std::string> MpegVideoContainers();

}  // namespace qet_demux_test
