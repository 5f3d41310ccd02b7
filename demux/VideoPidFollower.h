// Which PID carries the served video as a transport stream goes on.  The PAT
// names the PMT of the program served; each of that program's PMTs keeps the
// video on its PID while it lists it as MPEG-1/2 video, else moves it to the
// program's first MPEG-1/2 video stream, else ends it (a programme change to
// H.264, say).  A program that leaves the PAT is looked for again: the one
// whose PMT lists the video's PID, else, once every program's PMT was read,
// the first with MPEG-1/2 video.
#pragma once

#include <bitset>
#include <cstdint>
#include <vector>

#include "demux/PatAssembly.h"
#include "demux/PsiSections.h"

namespace QETDemux {

class CVideoPidFollower {
public:
    // Beyond every 13-bit PID: the video has ended.
    static constexpr std::uint16_t kNoPid = 0x2000;

    explicit CVideoPidFollower(bool bluray) : bluray_(bluray) { Reset(kNoPid); }

    // The video is on pid from here on, until the tables read after this
    // say otherwise.  The tables read before are forgotten but for the
    // program served and its PMT's PID, so that a restart inside the file
    // follows the program a reading of the whole file follows, even from a
    // PMT before the next PAT.
    void Reset(std::uint16_t pid);

    std::uint16_t VideoPid() const noexcept { return video_; }
    // Packets of pid carry tables that are followed: the PAT, or a PMT it names.
    bool Watches(std::uint16_t pid) const noexcept { return watched_[pid]; }
    // A packet of a watched PID, from its sync byte.  True when it changed
    // VideoPid().
    bool Packet(const std::uint8_t* p);
    // The tables have shown which program the video belongs to.
    bool ProgramKnown() const noexcept { return served_ >= 0; }

private:
    void PatRead();
    void PmtRead(const std::vector<std::uint8_t>& section);
    // Follows program alone from now on.
    void Adopt(int program);
    // The PMT of the program followed: the video stays, moves or ends.
    void Apply(const std::vector<PmtStream>& streams);
    void Watch(const std::vector<std::uint16_t>& pmtPids);

    const bool bluray_;
    std::uint16_t video_ = kNoPid;
    int served_ = -1;              // the first program the video was found in; kept by Reset
    std::uint16_t servedPmt_ = 0;  // its PMT's PID then
    int program_ = -1;             // the program followed; -1 while it is looked for

    CSectionAssembler patSections_;
    CPatAssembly pat_;
    struct PmtPid {
        std::uint16_t pid;
        CSectionAssembler sections;
    };
    std::vector<PmtPid> pmts_;
    std::bitset<0x2000> watched_;
    // While the program is looked for: the programs of the PAT, and the first
    // MPEG-1/2 video PID each one's PMT lists (kNoPid: none; -1: not read).
    std::vector<PatProgram> surveyed_;
    std::vector<int> firstVideo_;
    std::vector<std::vector<std::uint8_t>> sections_;
};

}  // namespace QETDemux
