// The demuxer of transport streams (188-byte packets) and M2TS files (a
// 4-byte prefix before each): the payload of the video PID's PES packets,
// the PID following the served program's PMT (see CVideoPidFollower).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "demux/Demuxer.h"
#include "demux/EsOutput.h"
#include "demux/PesHeader.h"
#include "demux/VideoPidFollower.h"

namespace QETDemux {

class CTransportDemuxer final : public CDemuxer {
public:
    // pid: the video's PID at the start of the file.
    CTransportDemuxer(std::uint16_t pid, std::uint32_t packetSize);

    // With midStream, the video's PID is that of the first packet: a restart
    // at an entry's packet, which carries the video wherever the PMT had
    // moved it.  Without, it is the PID of the file's start.
    void Reset(std::uint64_t fileOffset, bool midStream) override;
    void Push(const std::uint8_t* data, std::size_t length, EsChunk& out) override;
    void Finish(EsChunk& out) override;
    const DemuxCounters& Counters() const noexcept override { return counters_; }
    std::uint64_t EsPosition() const noexcept override { return esPosition_; }
    bool ProgramKnown() const noexcept override { return follower_.ProgramKnown(); }

private:
    enum class Unit : std::uint8_t {
        Dropping,   // no PES begun since the last reset or fault: wait for a unit start
        Header,     // a PES header cut by the end of its packet
        Payload,    // inside a PES: its payload is elementary stream
        Scrambled,  // inside a PES whose payload is scrambled
    };

    // One whole packet at file offset pos_, its sync byte checked: the full
    // look at its header (PacketHeader, p at the sync byte), then what the
    // fast path takes from the next one.
    void Packet(const std::uint8_t* packet, CEsAppender& out);
    void PacketHeader(const std::uint8_t* p, CEsAppender& out);
    // The packets from data on (the first's header is continuation_) that
    // continue the PES one after the other: their whole payloads are video.
    // Moves data and length past them.
    void ContinueStretch(const std::uint8_t*& data, std::size_t& length, CEsAppender& out);
    void Payload(const std::uint8_t* p, std::uint32_t n, bool unitStart, CEsAppender& out);
    // The PES header in p[0 .. n-1] (whole, or header_ joined with this
    // packet's head); payload: where the payload starts in p.
    void BeginPes(const PesHeader& header, const std::uint8_t* payload, const std::uint8_t* end, CEsAppender& out);
    // The PMT moved the video to another PID or ended it: nothing of a PES
    // begun before goes on.
    void VideoPidChanged();

    // The search for sync after it was lost: true once packets are in sync
    // again at the front of pending_ (or of data, pending_ empty).
    bool Resync(const std::uint8_t*& data, std::size_t& length);
    void SkipBytes(std::size_t n);
    void Resynced();
    // The whole packets at the front of pending_, while they are in sync.
    void PendingPackets(CEsAppender& out);

    const std::uint16_t startPid_;
    const std::uint32_t packetSize_;
    const std::uint32_t prefix_;

    // Bytes from pos_ on not handled yet: a packet cut by the end of a piece,
    // or the window the sync search looks at.
    std::vector<std::uint8_t> pending_;
    std::uint64_t pos_ = 0;  // file offset of pending_[0] (of the next byte when it is empty)
    bool resyncing_ = false;
    bool synced_ = false;  // a packet was in sync since the reset: a later search counts as a loss
    bool finished_ = false;
    bool adoptPid_ = false;  // the next packet's PID is the video's (a restart at an entry)
    CVideoPidFollower follower_;

    Unit unit_ = Unit::Dropping;
    // The header (HeaderBits) of a packet that continues the video's PES:
    // its PID, no error or unit start, not scrambled, payload only, the
    // next count.
    static constexpr std::uint32_t kNoContinuation = 0xFFFFFFFFu;  // no header has it
    std::uint32_t continuation_ = kNoContinuation;
    int lastCc_ = -1;
    std::array<std::uint8_t, kMaxPesHeaderBytes> header_{};
    std::uint32_t headerHave_ = 0;
    PesStartMark mark_;
    std::uint64_t esPosition_ = 0;
    DemuxCounters counters_;
};

}  // namespace QETDemux
