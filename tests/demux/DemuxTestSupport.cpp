/*
 * Runs a demuxer over bytes held in memory and gathers all it gives into one result that tests can
 * compare. Demux pushes the input piece by piece, then has PacketRuns split the demuxer's runs
 * into one for each packet, so a Demuxed holds both views of the same output. RandomCuts supplies
 * cut offsets for Demux, and SameOutput tells whether two ways of cutting gave the same result.
 * The remaining functions supply reference data: the container probe's report, and streams, time
 * stamps and codec names read from ffprobe's text output and mapped to the catalogue's terms.
 */
#include "tests/demux/DemuxTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "tests/support/TestStreams.h"

namespace qet_demux_test {

using namespace QETDemux;

Demuxed Demux(const VideoSelection& selection, const Bytes& bytes, const std::vector<std::size_t>& cuts,
              std::size_t from, bool midStream) {
    Demuxed result;
    EsChunk es;
    std::unique_ptr<CDemuxer> demuxer = MakeDemuxer(selection);
    // ADD_FAILURE records the failure but does not leave the function, so the return is what keeps
    // the null demuxer from being used. The caller gets an empty result.
    if (!demuxer) {
        ADD_FAILURE() << "no demuxer for kind " << ContainerKindTag(selection.kind);
        return result;
    }
    demuxer->Reset(from, midStream);
    std::size_t begin = from;
    // Each push copies from where the last one ended up to end, so end may not lie before begin:
    // the unsigned difference would wrap. This is why cuts must ascend.
    auto push = [&](std::size_t end) {
        std::unique_ptr<std::uint8_t[]> piece(new std::uint8_t[end - begin + 1]);
        std::memcpy(piece.get(), bytes.data() + begin, end - begin);
        demuxer->Push(piece.get(), end - begin, es);
        begin = end;
    };
    // With from 1000, a cut of 50 ends a piece at file offset 1050. Cuts beyond the input are
    // clamped to its end, and the last push below then carries no bytes.
    for (std::size_t cut : cuts) push(std::min(bytes.size(), from + cut));
    push(bytes.size());
    demuxer->Finish(es);
    // Read after Finish, so that whatever the final flush counts is included.
    result.counters = demuxer->Counters();
    // The position counts from the Reset above, and es gathers the output of all pushes, so the
    // two must agree whatever from was.
    EXPECT_EQ(demuxer->EsPosition(), es.bytes.size());
    result.es.bytes.assign(es.bytes.begin(), es.bytes.end());
    // Has to come before es.runs is moved into stretches on the next line.
    result.es.runs = PacketRuns(es.runs);
    result.stretches = std::move(es.runs);
    return result;
}

// The first packet of a run gives headLength bytes; those after it give kWholePayloadBytes each
// and lie packetStride apart in the file. The checks are EXPECTs, so a malformed run is reported
// and the splitting goes on.
std::vector<PayloadRun> PacketRuns(const std::vector<PayloadRun>& runs) {
    std::vector<PayloadRun> out;
    for (const PayloadRun& run : runs) {
        EXPECT_TRUE(run.headLength > 0 && run.headLength <= run.length) << "run at " << run.esOffset;
        const std::uint32_t rest = run.length - run.headLength;
        EXPECT_TRUE(rest == 0 || (run.packetStride != 0 && rest % kWholePayloadBytes == 0))
            << "run at " << run.esOffset;
        // Copied whole, so the head packet keeps the run's PES start and time stamp; only its
        // length is cut down.
        PayloadRun head = run;
        head.length = head.headLength;
        out.push_back(head);
        // For a run with esOffset 1000, headLength 100, packetOffset 376 and packetStride 188, k =
        // 0 gives the packet at 564 with esOffset 1100, and k = 1 the packet at 752,
        // kWholePayloadBytes further on in the output.
        for (std::uint32_t k = 0; k < rest / kWholePayloadBytes; ++k) {
            PayloadRun next;
            next.esOffset = run.esOffset + run.headLength + std::uint64_t(k) * kWholePayloadBytes;
            next.length = next.headLength = kWholePayloadBytes;
            next.packetOffset = run.packetOffset + std::uint64_t(k + 1) * run.packetStride;
            next.packetStride = run.packetStride;
            out.push_back(next);
        }
    }
    // The run's own answer agrees for the first and last byte of each packet.
    std::size_t r = 0;
    // Both lists ascend by esOffset, so r only moves forward: it stops at the last run that starts
    // at or before the packet.
    for (const PayloadRun& packet : out) {
        while (r + 1 < runs.size() && runs[r + 1].esOffset <= packet.esOffset) ++r;
        EXPECT_EQ(runs[r].PacketOf(packet.esOffset), packet.packetOffset);
        EXPECT_EQ(runs[r].PacketOf(packet.esOffset + packet.length - 1), packet.packetOffset);
    }
    return out;
}

::testing::AssertionResult SameOutput(const Demuxed& a, const Demuxed& b) {
    if (a.es.bytes != b.es.bytes)
        return ::testing::AssertionFailure() << "bytes differ: " << a.es.bytes.size() << " and " << b.es.bytes.size();
    // Equal counts are needed before the loop, which indexes both lists with the same i.
    if (a.stretches.size() != b.stretches.size())
        return ::testing::AssertionFailure() << a.stretches.size() << " and " << b.stretches.size() << " runs";
    for (std::size_t i = 0; i < a.stretches.size(); ++i) {
        const PayloadRun &x = a.stretches[i], &y = b.stretches[i];
        // pts is compared even where hasPts is false, so a stale value left in a run without a
        // time stamp counts as a difference.
        if (x.esOffset != y.esOffset || x.length != y.length || x.headLength != y.headLength ||
            x.packetOffset != y.packetOffset || x.packetStride != y.packetStride || x.pesStart != y.pesStart ||
            x.hasPts != y.hasPts || x.pts != y.pts)
            return ::testing::AssertionFailure() << "run " << i << " differs: at " << x.esOffset << "/" << y.esOffset
                                                 << ", packet " << x.packetOffset << "/" << y.packetOffset;
    }
    if (a.counters != b.counters) return ::testing::AssertionFailure() << "counters differ";
    return ::testing::AssertionSuccess();
}

std::vector<std::size_t> RandomCuts(std::size_t n, unsigned seed) {
    // The standard fixes mt19937's sequence, so a seed named in a failure message gives the same
    // cuts again.
    std::mt19937 random(seed);
    const std::size_t scales[] = {3, 200, 5000, 300000};
    std::vector<std::size_t> cuts;
    for (std::size_t at = 0;;) {
        const std::size_t scale = scales[random() % 4];
        // The step is 1 to scale, never 0, so the offsets strictly ascend and no piece is empty.
        // With the stop at n, cuts lie in 1 to n - 1, and an n of 0 or 1 gives none.
        at += 1 + random() % scale;
        if (at >= n) break;
        cuts.push_back(at);
    }
    return cuts;
}

ContainerReport ProbeBytes(const Bytes& bytes, std::uint32_t requested) {
    return ProbeContainer(bytes.data(), std::min(bytes.size(), kContainerProbeBytes), requested);
}

std::vector<ProbedStream> FfprobeStreams(const std::string& path, bool transport) {
    std::string text;
    qet_test::RunCommand(
        "ffprobe -v error -show_entries program=program_id:stream=id,codec_name -of json '" + path + "' 2>/dev/null",
        &text);
    // The false turns exceptions off: text that is not JSON, such as no output at all, comes back
    // as a discarded value, tested below.
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    std::vector<ProbedStream> streams;
    if (doc.is_discarded()) {
        ADD_FAILURE() << "ffprobe gave no document for " << path;
        return streams;
    }
    auto add = [&](const nlohmann::json& s, int program) {
        // Base 16 accepts the 0x prefix. In a program stream 0x1e0 becomes 0xE0 and 0x80 becomes
        // 0xBD80; a transport PID stays as it is.
        std::uint32_t id = std::uint32_t(std::stoul(s.value("id", "0x0"), nullptr, 16));
        // ffprobe writes stream_ids as 0x1XX and private stream 1's substreams bare.
        if (!transport) id = id >= 0x100 ? id - 0x100 : 0xBD00 + id;
        const bool listed =
            std::any_of(streams.begin(), streams.end(), [&](const ProbedStream& p) { return p.id == id; });
        if (!listed) streams.push_back({id, s.value("codec_name", ""), program});
    };
    // Programs go first because add keeps the first entry for an id. A stream that is listed again
    // at the top level thus keeps its program number, and only streams outside all programs get 0.
    for (const auto& program : doc.value("programs", nlohmann::json::array()))
        for (const auto& s : program.value("streams", nlohmann::json::array())) add(s, program.value("program_id", 0));
    for (const auto& s : doc.value("streams", nlohmann::json::array())) add(s, 0);
    return streams;
}

std::vector<std::uint64_t> FfprobeVideoPts(const std::string& path) {
    std::string text;
    qet_test::RunCommand(
        "ffprobe -v error -select_streams v:0 -show_entries packet=pts -of csv=p=0 '" + path + "' 2>/dev/null", &text);
    std::vector<std::uint64_t> pts;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Drops anything after the first comma, so "900000," gives 900000; without a comma the
        // whole line stays, as find then returns npos.
        line = line.substr(0, line.find(','));
        if (!line.empty() && line != "N/A") pts.push_back(std::stoull(line));
    }
    return pts;
}

StreamCodec CodecOfFfprobeName(const std::string& name) {
    static const std::map<std::string, StreamCodec> codecs = {
        {"mpeg1video", StreamCodec::Mpeg1Video},
        {"mpeg2video", StreamCodec::Mpeg2Video},
        {"h264", StreamCodec::H264Video},
        {"hevc", StreamCodec::HevcVideo},
        {"mp1", StreamCodec::MpegAudio},
        {"mp2", StreamCodec::MpegAudio},
        {"mp3", StreamCodec::MpegAudio},
        {"aac", StreamCodec::AacAudio},
        {"ac3", StreamCodec::Ac3Audio},
        {"eac3", StreamCodec::Eac3Audio},
        {"dts", StreamCodec::DtsAudio},
        {"pcm_dvd", StreamCodec::LpcmAudio},
        {"pcm_bluray", StreamCodec::LpcmAudio},
        {"dvd_subtitle", StreamCodec::Subpicture},
        {"dvd_nav_packet", StreamCodec::Navigation},
    };
    auto it = codecs.find(name);
    return it == codecs.end() ? StreamCodec::Unknown : it->second;
}

std::vector<std::string> MpegVideoContainers() {
    std::vector<std::string> names;
    // The recipes are excluded by name, so a new one without MPEG-1/2 video has to be added here,
    // or the tests that run over this list will take it too.
    for (const std::string& name : qet_test::ContainerStreamNames())
        if (name != "ts_h264" && name != "vob_h264" && name != "ts_audio_only") names.push_back(name);
    return names;
}

}  // namespace qet_demux_test
