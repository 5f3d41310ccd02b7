// Appending a demuxer's output to an EsChunk: room for a whole push is made
// first, without setting the bytes, so that each payload costs one copy; the
// whole payloads of packets that follow each other extend one run.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "demux/PayloadRun.h"

namespace QETDemux {

// The PES start that the next run carries.
struct PesStartMark {
    bool armed = false;
    bool hasPts = false;
    std::uint64_t pts = 0;
};

// For the length of one push: appends runs to out, at most `bytes` bytes and
// `runs` runs in all; the room not used goes when the appender does.
class CEsAppender {
public:
    // Throws std::bad_alloc.
    CEsAppender(EsChunk& out, std::size_t bytes, std::size_t runs) : out_(out), used_(out.bytes.size()) {
        // From the capacity, not the size: a chunk cleared after each piece
        // keeps its storage when the next piece asks for a little more; and
        // geometric growth keeps many small pushes into one chunk linear.
        if (out.bytes.capacity() - used_ < bytes) out.bytes.reserve(std::max(used_ + bytes, 2 * out.bytes.capacity()));
        if (out.runs.capacity() - out.runs.size() < runs)
            out.runs.reserve(std::max(out.runs.size() + runs, 2 * out.runs.capacity()));
        out.bytes.resize(used_ + bytes);
        if (!out.runs.empty() && out.runs.back().packetStride != 0) next_ = out.runs.back().NextPacket();
    }
    ~CEsAppender() { out_.bytes.resize(used_); }
    CEsAppender(const CEsAppender&) = delete;
    CEsAppender& operator=(const CEsAppender&) = delete;

    // p[0 .. n-1] (n > 0), the payload of the packet at packetOffset, as a
    // run of its own (packetStride: see PayloadRun); the mark goes to this
    // run and is cleared.
    void Append(const std::uint8_t* p, std::uint32_t n, std::uint64_t packetOffset, std::uint16_t packetStride,
                std::uint64_t& esPosition, PesStartMark& mark) {
        out_.runs.push_back({esPosition, n, n, packetOffset, packetStride, mark.armed, mark.hasPts, mark.pts});
        next_ = packetStride != 0 ? packetOffset + packetStride : kNoPacket;
        mark = PesStartMark{};
        Copy(p, n, esPosition);
    }

    // Where the caller writes the next n bytes itself, then AppendWholes.
    std::uint8_t* Room(std::size_t n) {
        if (out_.bytes.size() - used_ < n) out_.bytes.resize(used_ + n);
        return out_.bytes.data() + used_;
    }
    // The whole payloads of `count` transport packets that follow each other
    // from packetOffset, written at Room(), without a mark: they extend the
    // last run when it ends with the packet before.
    void AppendWholes(std::size_t count, std::uint64_t packetOffset, std::uint16_t packetStride,
                      std::uint64_t& esPosition) {
        const auto n = static_cast<std::uint32_t>(count * kWholePayloadBytes);
        if (packetOffset == next_) {
            out_.runs.back().length += n;
        } else {
            out_.runs.push_back({esPosition, n, kWholePayloadBytes, packetOffset, packetStride, false, false, 0});
        }
        next_ = packetOffset + count * packetStride;
        used_ += n;
        esPosition += n;
    }

private:
    // (A size known here is copied without a call.)
    void Copy(const std::uint8_t* p, std::uint32_t n, std::uint64_t& esPosition) {
        // Room for n more bytes, should the push give more than it asked for.
        if (out_.bytes.size() - used_ < n) [[unlikely]]
            out_.bytes.resize(used_ + n);
        std::memcpy(out_.bytes.data() + used_, p, n);
        used_ += n;
        esPosition += n;
    }

    static constexpr std::uint64_t kNoPacket = ~std::uint64_t(0);

    EsChunk& out_;
    std::size_t used_;
    std::uint64_t next_ = kNoPacket;  // the packet a whole payload extends the last run with
};

}  // namespace QETDemux
