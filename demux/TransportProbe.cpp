/*
 * Reads the PAT and PMTs in the head of a transport stream and turns them into the report's stream
 * list and choice of video. CTableReader takes one packet at a time, first for the PAT and then
 * for the PMTs it names, keeping the start of each PID's first unit along the way. ProbeTransport
 * feeds it until Done or the end of the head and lists the served program's streams ahead of the
 * rest. It then goes through the head again for each MPEG video stream, to settle its codec and
 * pick the one to report.
 */
#include "demux/TransportProbe.h"

#include <algorithm>
#include <map>
#include <vector>

#include "demux/PatAssembly.h"
#include "demux/PayloadSniff.h"
#include "demux/PsiSections.h"
#include "demux/TransportPacket.h"
#include "demux/TransportSync.h"

namespace QETDemux {

namespace {

// Packets in sync that a search for sync inside the head asks for.
constexpr std::uint32_t kProbeResyncPackets = 3;
// Bytes kept of each PID's first unit start: a PES header and a few more.
constexpr std::size_t kUnitHeadBytes = 64;

// haveMap tells a program whose PMT was not read from one whose PMT lists no streams: streams is
// empty for both.
struct ProgramTables {
    PatProgram entry;
    bool haveMap = false;
    std::vector<PmtStream> streams;
};

// Reads the PAT and then the PMTs it names from the head's packets.
class CTableReader {
public:
    explicit CTableReader(bool bluray) : bluray_(bluray) {}

    void Packet(const std::uint8_t* p) {
        TablePayload payload;
        if (!TablePayloadOf(p, &payload)) return;
        const std::uint16_t pid = PidOf(p);
        if (payload.unitStart) {
            const std::size_t n = std::min(payload.length, kUnitHeadBytes);
            // Kept for PIDs not known to be streams yet, as a first PES may come before the PMT
            // that names it. try_emplace leaves the first head in place at later unit starts.
            firstUnits_.try_emplace(pid, payload.data, payload.data + n);
        }
        sections_.clear();
        if (pid == 0 && !patDone_) {
            pat_.Feed(payload.data, payload.length, payload.unitStart, sections_);
            for (const auto& s : sections_) PatSectionRead(s);
        } else if (patDone_) {
            auto it = pmt_.find(pid);
            if (it == pmt_.end()) return;
            it->second.Feed(payload.data, payload.length, payload.unitStart, sections_);
            for (const auto& s : sections_) PmtSectionRead(s);
        }
    }

    // The tables are read, and the first PES of each stream the tables
    // leave open.
    bool Done() const {
        // A program whose PMT is not in the head, or an open stream without a unit start, keeps
        // this false, and the scan runs to the end of the head. A PAT without programs makes it
        // true at once.
        return patDone_ && std::all_of(programs_.begin(), programs_.end(), [&](const ProgramTables& t) {
                   return t.haveMap && std::all_of(t.streams.begin(), t.streams.end(), [&](const PmtStream& s) {
                              return !OpenCodec(s.codec) || firstUnits_.count(s.pid) != 0;
                          });
               });
    }
    const std::vector<ProgramTables>& Programs() const { return programs_; }
    // The head of the PID's first PES packet, empty when none was seen.
    const std::vector<std::uint8_t>& FirstUnit(std::uint16_t pid) const {
        // Static because a reference to it is returned, which must outlive the call.
        static const std::vector<std::uint8_t> none;
        auto it = firstUnits_.find(pid);
        return it == firstUnits_.end() ? none : it->second;
    }
    static bool OpenCodec(StreamCodec codec) { return codec == StreamCodec::Private || codec == StreamCodec::Unknown; }

private:
    void PatSectionRead(const std::vector<std::uint8_t>& s) {
        if (!patTable_.Section(s.data(), s.size())) return;
        patDone_ = true;
        for (const PatProgram& entry : patTable_.Programs()) {
            programs_.push_back({entry, false, {}});
            // Programs may share a PMT PID: they then share one assembler, and PmtSectionRead
            // tells their sections apart by program number.
            pmt_.try_emplace(entry.pid);
        }
    }

    void PmtSectionRead(const std::vector<std::uint8_t>& s) {
        PmtSection pmt;
        if (!ParsePmt(s.data(), s.size(), bluray_, &pmt) || !pmt.header.current) return;
        for (ProgramTables& t : programs_) {
            // The first current PMT of a program counts; later ones are passed over, even if their
            // streams differ.
            if (t.entry.program != pmt.header.idExtension || t.haveMap) continue;
            t.haveMap = true;
            t.streams = pmt.streams;
        }
    }

    const bool bluray_;
    CSectionAssembler pat_;
    CPatAssembly patTable_;
    bool patDone_ = false;
    std::vector<ProgramTables> programs_;
    std::map<std::uint16_t, CSectionAssembler> pmt_;
    std::vector<std::vector<std::uint8_t>> sections_;
    std::map<std::uint16_t, std::vector<std::uint8_t>> firstUnits_;
};

bool HasMpegVideo(const ProgramTables& t, std::uint32_t requested) {
    return std::any_of(t.streams.begin(), t.streams.end(), [&](const PmtStream& s) {
        return IsMpegVideo(s.codec) && (requested == 0 || s.pid == requested);
    });
}

}  // namespace

void ProbeTransport(const std::uint8_t* head, std::size_t length, std::uint32_t requested, ContainerReport& report) {
    const std::uint32_t packetSize = PacketSize(report.kind);
    const std::size_t prefix = packetSize - kTransportPacketBytes;
    CTableReader tables(report.kind == ContainerKind::M2ts);
    for (std::size_t at = std::size_t(report.firstPacket); at + packetSize <= length && !tables.Done();) {
        if (head[at + prefix] != kSyncByte) {
            // Without sync further on this returns length, and the loop's bound then ends the
            // scan.
            at = FindPacketSync(head, length, at + 1, packetSize, kProbeResyncPackets);
            continue;
        }
        tables.Packet(head + at + prefix);
        at += packetSize;
    }

    // The program served first, then the others in PAT order; a PID shared
    // by programs is listed once.
    const std::vector<ProgramTables>& programs = tables.Programs();
    // The first match in the PAT's order. A program whose PMT was not read has no streams and
    // cannot match.
    const auto served = std::find_if(programs.begin(), programs.end(),
                                     [&](const ProgramTables& t) { return HasMpegVideo(t, requested); });
    std::vector<const ProgramTables*> order;
    if (served != programs.end()) order.push_back(&*served);
    for (const ProgramTables& t : programs)
        if (served == programs.end() || &t != &*served) order.push_back(&t);
    for (const ProgramTables* t : order)
        for (const PmtStream& s : t->streams) {
            // As the served program leads the order, a PID it shares is listed under its number,
            // which the choice of report.video compares. If programs 1 and 2 both list PID 0x100
            // and 2 is served, the entry says program 2.
            const bool listed = std::any_of(report.streams.begin(), report.streams.end(),
                                            [&](const StreamInfo& info) { return info.id == s.pid; });
            if (listed) continue;
            StreamCodec codec = s.codec;
            if (CTableReader::OpenCodec(codec)) {
                // Private data that is MPEG audio by its stream_id.
                const std::vector<std::uint8_t>& unit = tables.FirstUnit(s.pid);
                const StreamCodec audio = SniffAudioPes(unit.data(), unit.size());
                // A first unit that is missing or not recognised leaves the codec the tables gave.
                if (audio != StreamCodec::Unknown) codec = audio;
            }
            report.streams.push_back({s.pid, codec, s.streamType, t->entry.program});
        }

    for (std::size_t i = 0; i < report.streams.size(); ++i) {
        StreamInfo& s = report.streams[i];
        if (!IsMpegVideo(s.codec)) continue;
        const HeadVideo video = ProbeHeadVideo({report.kind, s.id}, head, length, report.firstPacket);
        // What the video itself shows overrides the PMT; any other answer leaves the PMT's codec.
        if (video.codec == StreamCodec::Mpeg1Video || video.codec == StreamCodec::Mpeg2Video) s.codec = video.codec;
        // The first match stays, as report.video is no longer negative after it. served must be
        // tested against the end before it is dereferenced.
        if (report.video < 0 && served != programs.end() && s.program == served->entry.program &&
            (requested == 0 || s.id == requested)) {
            report.video = int(i);
            report.scrambled = video.scrambled;
        }
    }
    // Also true when the PID is listed but not as MPEG video, or when its PMT was not read from
    // the head.
    report.requestedMissing = requested != 0 && report.video < 0;
}

}  // namespace QETDemux
