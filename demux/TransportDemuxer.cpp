#include "demux/TransportDemuxer.h"

#include <algorithm>
#include <cstring>

#include "demux/TransportPacket.h"
#include "demux/TransportSync.h"

namespace QETDemux {

namespace {

// Packets in sync that end a search for sync (fewer at the end of the file).
constexpr std::uint32_t kResyncPackets = 3;

}  // namespace

CTransportDemuxer::CTransportDemuxer(std::uint16_t pid, std::uint32_t packetSize)
    : startPid_(pid),
      packetSize_(packetSize),
      prefix_(packetSize - kTransportPacketBytes),
      follower_(packetSize != kTransportPacketBytes) {
    pending_.reserve(2 * kResyncPackets * packetSize_);
    Reset(0, false);
}

void CTransportDemuxer::Reset(std::uint64_t fileOffset, bool midStream) {
    pending_.clear();
    pos_ = fileOffset;
    resyncing_ = false;
    synced_ = false;
    finished_ = false;
    adoptPid_ = midStream;
    follower_.Reset(startPid_);
    unit_ = midStream ? Unit::Payload : Unit::Dropping;
    continuation_ = kNoContinuation;
    lastCc_ = -1;
    headerHave_ = 0;
    mark_ = PesStartMark{};
    esPosition_ = 0;
}

void CTransportDemuxer::Push(const std::uint8_t* data, std::size_t length, EsChunk& out) {
    if (finished_) return;
    const std::size_t most = length + pending_.size();
    CEsAppender sink(out, most, most / packetSize_ + 1);
    for (;;) {
        if (resyncing_ && !Resync(data, length)) return;
        if (!pending_.empty()) {
            if (pending_.size() >= packetSize_) {
                PendingPackets(sink);
                continue;
            }
            if (length == 0) return;
            const std::size_t take = std::min<std::size_t>(packetSize_ - pending_.size(), length);
            pending_.insert(pending_.end(), data, data + take);
            data += take;
            length -= take;
            continue;
        }
        // The fast path: whole packets straight from the piece.  Most of them
        // continue the video's PES or belong to a PID nothing reads: both
        // are taken here, without the full look at the header.
        const std::uint8_t* const first = data;
        while (length >= packetSize_ && data[prefix_] == kSyncByte) {
            const std::uint8_t* p = data + prefix_;
            if (HeaderBits(p) == continuation_) {
                ContinueStretch(data, length, sink);
                continue;
            }
            const std::uint16_t pid = PidOf(p);
            if (pid == follower_.VideoPid() || follower_.Watches(pid) || adoptPid_) Packet(data, sink);
            data += packetSize_;
            length -= packetSize_;
            pos_ += packetSize_;
        }
        if (data != first) synced_ = true;
        if (length >= packetSize_) {
            resyncing_ = true;
            continue;
        }
        pending_.assign(data, data + length);
        return;
    }
}

void CTransportDemuxer::PendingPackets(CEsAppender& out) {
    std::size_t at = 0;
    while (pending_.size() - at >= packetSize_) {
        if (pending_[at + prefix_] != kSyncByte) {
            resyncing_ = true;
            break;
        }
        Packet(pending_.data() + at, out);
        at += packetSize_;
        pos_ += packetSize_;
    }
    pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(at));
}

bool CTransportDemuxer::Resync(const std::uint8_t*& data, std::size_t& length) {
    // The window: the packets a candidate needs in sync, and as much again
    // so that each round rules out about a window's worth of candidates.
    const std::size_t need = std::size_t(kResyncPackets) * packetSize_;
    for (;;) {
        if (pending_.size() < 2 * need && length > 0) {
            const std::size_t take = std::min(2 * need - pending_.size(), length);
            pending_.insert(pending_.end(), data, data + take);
            data += take;
            length -= take;
        }
        const std::size_t at = FindPacketSync(pending_.data(), pending_.size(), 0, packetSize_, kResyncPackets);
        if (at < pending_.size()) {
            pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(at));
            SkipBytes(at);
            Resynced();
            return true;
        }
        if (pending_.size() < need) return false;  // the piece is used up
        // Every candidate that had the whole window failed.
        const std::size_t drop = pending_.size() - need + 1;
        pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(drop));
        SkipBytes(drop);
        if (length == 0) return false;
    }
}

void CTransportDemuxer::SkipBytes(std::size_t n) {
    counters_.skippedBytes += n;
    pos_ += n;
}

void CTransportDemuxer::Resynced() {
    resyncing_ = false;
    if (synced_) ++counters_.syncLosses;
}

void CTransportDemuxer::Finish(EsChunk& out) {
    if (finished_) return;
    CEsAppender sink(out, pending_.size(), pending_.size() / packetSize_ + 1);
    for (;;) {
        if (resyncing_) {
            // The file ends before a candidate has all its followers: the
            // packets up to the end must be in sync.
            const std::size_t n = pending_.size();
            std::size_t at = n;
            for (std::size_t c = 0; c + packetSize_ <= n && at == n; ++c)
                if (PacketsInSync(pending_.data(), n, c, packetSize_, std::uint32_t((n - c) / packetSize_))) at = c;
            if (at == n) {
                SkipBytes(n);
                pending_.clear();
                resyncing_ = false;
                break;
            }
            pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(at));
            SkipBytes(at);
            Resynced();
        }
        PendingPackets(sink);
        if (!resyncing_) break;
    }
    if (!pending_.empty()) {
        ++counters_.truncatedPackets;
        pos_ += pending_.size();
        pending_.clear();
    }
    finished_ = true;
}

namespace {

// Copies the whole payloads of the packets from `at` (left bytes of them) to
// `to` while their headers are *header, stepping its count; returns how many.
// Cloned for the wider copies where the CPU has them; not under
// ThreadSanitizer, whose instrumented ifunc resolver runs before its runtime
// is up and crashes the program at load.
#if defined(__SANITIZE_THREAD__)
#define QET_STRETCH_CLONES
#else
#define QET_STRETCH_CLONES [[gnu::target_clones("avx512f", "avx2", "default")]]
#endif
QET_STRETCH_CLONES std::size_t CopyStretch(const std::uint8_t* at, std::size_t left, std::uint8_t* to,
                                           std::uint32_t prefix, std::uint32_t size, std::uint32_t* header) {
    std::uint32_t h = *header;
    std::size_t count = 0;
    do {
        std::memcpy(to, at + prefix + 4, kWholePayloadBytes);
        to += kWholePayloadBytes;
        ++count;
        h = (h & ~0x0Fu) | ((h + 1) & 0x0Fu);
        at += size;
        left -= size;
    } while (left >= size && at[prefix] == kSyncByte && HeaderBits(at + prefix) == h);
    *header = h;
    return count;
}

}  // namespace

void CTransportDemuxer::ContinueStretch(const std::uint8_t*& data, std::size_t& length, CEsAppender& out) {
    std::uint8_t* to = out.Room(length / packetSize_ * kWholePayloadBytes);
    const std::size_t count = CopyStretch(data, length, to, prefix_, packetSize_, &continuation_);
    out.AppendWholes(count, pos_, std::uint16_t(packetSize_), esPosition_);
    lastCc_ = int((continuation_ - 1) & 0x0Fu);
    pos_ += count * packetSize_;
    data += count * packetSize_;
    length -= count * packetSize_;
}

void CTransportDemuxer::Packet(const std::uint8_t* packet, CEsAppender& out) {
    PacketHeader(packet + prefix_, out);
    continuation_ = unit_ == Unit::Payload && lastCc_ >= 0 && !adoptPid_ && !mark_.armed
                        ? std::uint32_t(follower_.VideoPid()) << 8 | 0x10u | std::uint32_t((lastCc_ + 1) & 0x0F)
                        : kNoContinuation;
}

void CTransportDemuxer::PacketHeader(const std::uint8_t* p, CEsAppender& out) {
    synced_ = true;
    const std::uint16_t pid = PidOf(p);
    if (adoptPid_) {
        adoptPid_ = false;
        // (Never a table's PID or the null packets'.)
        if (pid >= 0x0010 && pid < 0x1FFF) follower_.Reset(pid);
    }
    if (pid != follower_.VideoPid()) {
        if (follower_.Watches(pid) && follower_.Packet(p)) VideoPidChanged();
        return;
    }
    // An uncorrectable error somewhere in the packet: nothing in it is trusted.
    if (p[1] & 0x80) {
        ++counters_.transportErrors;
        return;
    }
    const unsigned control = p[3] >> 4 & 3;  // adaptation_field_control
    if (control == 0) return;                // reserved: no payload
    std::uint32_t start = 4;
    bool discontinuity = false;
    if (control & 2) {
        discontinuity = p[4] > 0 && (p[5] & 0x80);
        start = 5 + std::uint32_t(p[4]);
    }
    // The counter steps with each packet that has a payload and stays on one
    // with an adaptation field only.
    const int cc = p[3] & 0x0F;
    if (lastCc_ >= 0 && !discontinuity && cc != ((control & 1) ? (lastCc_ + 1) & 0x0F : lastCc_))
        ++counters_.continuityErrors;
    lastCc_ = cc;
    if (p[3] & 0xC0) {  // transport_scrambling_control
        ++counters_.scrambledPackets;
        return;
    }
    if (!(control & 1) || start >= kTransportPacketBytes) return;
    Payload(p + start, kTransportPacketBytes - start, (p[1] & 0x40) != 0, out);
}

void CTransportDemuxer::VideoPidChanged() {
    if (follower_.VideoPid() == CVideoPidFollower::kNoPid) {
        ++counters_.videoEnds;
    } else {
        ++counters_.videoMoves;
    }
    unit_ = Unit::Dropping;
    lastCc_ = -1;
    headerHave_ = 0;
    mark_ = PesStartMark{};
}

void CTransportDemuxer::Payload(const std::uint8_t* p, std::uint32_t n, bool unitStart, CEsAppender& out) {
    if (unitStart) {
        if (unit_ == Unit::Header) ++counters_.pesErrors;  // the header before never ended
        mark_ = PesStartMark{};
        PesHeader header;
        switch (ParsePesHeader(p, n, &header)) {
            case PesParse::Complete:
                BeginPes(header, p + header.headerLength, p + n, out);
                return;
            case PesParse::NeedMore:
                std::memcpy(header_.data(), p, n);  // n < 184 < the array's size
                headerHave_ = n;
                unit_ = Unit::Header;
                return;
            case PesParse::Invalid:
                ++counters_.pesErrors;
                unit_ = Unit::Dropping;
                return;
        }
    }
    switch (unit_) {
        case Unit::Dropping:
            return;
        case Unit::Scrambled:
            ++counters_.scrambledPackets;
            return;
        case Unit::Payload:
            // A whole payload extends the run, as on the fast path.
            if (n == kWholePayloadBytes && !mark_.armed) {
                std::memcpy(out.Room(n), p, n);
                out.AppendWholes(1, pos_, std::uint16_t(packetSize_), esPosition_);
            } else {
                out.Append(p, n, pos_, std::uint16_t(packetSize_), esPosition_, mark_);
            }
            return;
        case Unit::Header:
            break;
    }
    const std::uint32_t take = std::min<std::uint32_t>(n, std::uint32_t(header_.size()) - headerHave_);
    std::memcpy(header_.data() + headerHave_, p, take);
    PesHeader header;
    switch (ParsePesHeader(header_.data(), headerHave_ + take, &header)) {
        case PesParse::Complete: {
            // The header needed more than the bytes held before this packet.
            const std::uint32_t used = header.headerLength - headerHave_;
            headerHave_ = 0;
            BeginPes(header, p + used, p + n, out);
            return;
        }
        case PesParse::NeedMore:
            if (headerHave_ + take < header_.size()) {
                headerHave_ += take;
                return;
            }
            break;
        case PesParse::Invalid:
            break;
    }
    ++counters_.pesErrors;
    headerHave_ = 0;
    unit_ = Unit::Dropping;
}

void CTransportDemuxer::BeginPes(const PesHeader& header, const std::uint8_t* payload, const std::uint8_t* end,
                                 CEsAppender& out) {
    if (header.scrambled) {
        ++counters_.scrambledPackets;
        unit_ = Unit::Scrambled;
        return;
    }
    unit_ = Unit::Payload;
    mark_ = PesStartMark{true, header.hasPts, header.pts};
    std::size_t n = std::size_t(end - payload);
    // A PES that ends inside the packet where its payload begins, filler
    // after it: cut at its length, as libavformat does.  Only here, where the
    // header is at hand; further on the payload runs to the next unit start.
    if (header.packetLength != 0) n = std::min<std::size_t>(n, 6 + header.packetLength - header.headerLength);
    if (n > 0) out.Append(payload, std::uint32_t(n), pos_, std::uint16_t(packetSize_), esPosition_, mark_);
}

}  // namespace QETDemux
