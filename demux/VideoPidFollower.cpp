/*
 * Tracks which PID carries the video as PATs and PMTs change. With program_ at 0 or above it
 * follows that program's PMT; at -1 it surveys the PMTs of the PAT's programs until one lists the
 * current video or all have been read. Packet passes finished sections to PatRead and PmtRead, and
 * Watch limits pmts_ and watched_ to the PIDs needed now. The first program adopted stays in
 * served_ across Reset, so a restart goes back to it.
 */
#include "demux/VideoPidFollower.h"

#include <algorithm>

#include "demux/TransportPacket.h"

namespace QETDemux {

namespace {

bool ListsVideo(const std::vector<PmtStream>& streams, std::uint16_t pid) {
    return std::any_of(streams.begin(), streams.end(),
                       [pid](const PmtStream& s) { return s.pid == pid && IsMpegVideo(s.codec); });
}

std::uint16_t FirstVideo(const std::vector<PmtStream>& streams) {
    const auto it =
        std::find_if(streams.begin(), streams.end(), [](const PmtStream& s) { return IsMpegVideo(s.codec); });
    return it == streams.end() ? CVideoPidFollower::kNoPid : it->pid;
}

// Order counts too, as firstVideo_ is indexed by position in surveyed_.
bool SamePrograms(const std::vector<PatProgram>& a, const std::vector<PatProgram>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const PatProgram& x, const PatProgram& y) {
        return x.program == y.program && x.pid == y.pid;
    });
}

}  // namespace

void CVideoPidFollower::Reset(std::uint16_t pid) {
    video_ = pid;
    program_ = served_;
    patSections_ = CSectionAssembler();
    pat_.Clear();
    pmts_.clear();
    surveyed_.clear();
    firstVideo_.clear();
    watched_.reset();
    watched_.set(0);
    // With a program served before, its PMT is read without waiting for a PAT.
    if (served_ >= 0) Watch({servedPmt_});
}

bool CVideoPidFollower::Packet(const std::uint8_t* p) {
    TablePayload payload;
    if (!TablePayloadOf(p, &payload)) return false;
    const std::uint16_t before = video_;
    const std::uint16_t pid = PidOf(p);
    sections_.clear();
    if (pid == 0) {
        patSections_.Feed(payload.data, payload.length, payload.unitStart, sections_);
        for (const auto& s : sections_)
            if (pat_.Section(s.data(), s.size())) PatRead();
    } else {
        const auto it = std::find_if(pmts_.begin(), pmts_.end(), [pid](const PmtPid& m) { return m.pid == pid; });
        if (it == pmts_.end()) return false;
        it->sections.Feed(payload.data, payload.length, payload.unitStart, sections_);
        // PmtRead can replace pmts_ by way of Adopt and Watch, so `it` must not be used from here
        // on.
        for (const auto& s : sections_) PmtRead(s);
    }
    return video_ != before;
}

void CVideoPidFollower::PatRead() {
    const std::vector<PatProgram>& programs = pat_.Programs();
    const auto followed =
        std::find_if(programs.begin(), programs.end(), [this](const PatProgram& e) { return e.program == program_; });
    // A program gone from the PAT brings back the survey; video_ stays as it is until the survey
    // settles it.
    if (program_ >= 0 && followed == programs.end()) program_ = -1;
    std::vector<std::uint16_t> pids;
    if (program_ >= 0) {
        pids.push_back(followed->pid);
    } else {
        for (const PatProgram& e : programs) pids.push_back(e.pid);
        // A repeated PAT keeps what its programs' PMTs said so far.
        if (!SamePrograms(programs, surveyed_)) {
            surveyed_ = programs;
            // -1 marks a PMT not read yet, kNoPid one that was read and lists no video.
            firstVideo_.assign(programs.size(), -1);
        }
    }
    Watch(pids);
}

void CVideoPidFollower::Watch(const std::vector<std::uint16_t>& pmtPids) {
    std::vector<PmtPid> kept;
    for (std::uint16_t pid : pmtPids) {
        if (pid == 0 || std::any_of(kept.begin(), kept.end(), [pid](const PmtPid& m) { return m.pid == pid; }))
            continue;
        // A PID watched already keeps the section it is in the middle of.
        const auto it = std::find_if(pmts_.begin(), pmts_.end(), [pid](const PmtPid& m) { return m.pid == pid; });
        // The assembler can be moved out because kept takes a PID only once and pmts_ is replaced
        // right after the loop.
        kept.push_back(it == pmts_.end() ? PmtPid{pid, CSectionAssembler()} : std::move(*it));
    }
    pmts_ = std::move(kept);
    watched_.reset();
    watched_.set(0);
    for (const PmtPid& m : pmts_) watched_.set(m.pid);
}

void CVideoPidFollower::PmtRead(const std::vector<std::uint8_t>& section) {
    PmtSection pmt;
    if (!ParsePmt(section.data(), section.size(), bluray_, &pmt) || !pmt.header.current) return;
    const int program = pmt.header.idExtension;
    if (program_ >= 0) {
        if (program == program_) Apply(pmt.streams);
        return;
    }
    const auto at = std::find_if(surveyed_.begin(), surveyed_.end(),
                                 [program](const PatProgram& e) { return e.program == program; });
    if (at == surveyed_.end()) return;
    // A program that lists the current video ends the survey at once, whatever the others hold.
    if (ListsVideo(pmt.streams, video_)) {
        Adopt(program);
        return;
    }
    firstVideo_[std::size_t(at - surveyed_.begin())] = FirstVideo(pmt.streams);
    if (std::find(firstVideo_.begin(), firstVideo_.end(), -1) != firstVideo_.end()) return;
    // Every program was read and none lists the video's PID.
    for (std::size_t i = 0; i < surveyed_.size(); ++i) {
        if (firstVideo_[i] == kNoPid) continue;
        video_ = std::uint16_t(firstVideo_[i]);
        Adopt(surveyed_[i].program);
        return;
    }
    // program_ stays -1 and the survey stays filled, so a later PMT that lists a video is still
    // adopted.
    video_ = kNoPid;
}

void CVideoPidFollower::Adopt(int program) {
    program_ = program;
    const std::vector<PatProgram>& programs = pat_.Programs();
    const auto it =
        std::find_if(programs.begin(), programs.end(), [program](const PatProgram& e) { return e.program == program; });
    surveyed_.clear();
    firstVideo_.clear();
    if (it == programs.end()) return;  // (the survey only knows the PAT's programs)
    // Set once: a program adopted later is followed, but Reset returns to this one.
    if (served_ < 0) {
        served_ = program;
        servedPmt_ = it->pid;
    }
    Watch({it->pid});
}

void CVideoPidFollower::Apply(const std::vector<PmtStream>& streams) {
    // The current PID is kept while it is listed as MPEG video, even if another comes before it.
    // After kNoPid, a later PMT can bring a video back.
    if (ListsVideo(streams, video_)) return;
    video_ = FirstVideo(streams);
}

}  // namespace QETDemux
