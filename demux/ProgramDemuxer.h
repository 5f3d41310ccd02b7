// The demuxer of MPEG-2 program streams (DVD VOBs included) and MPEG-1
// system streams: the payload of one stream_id's PES packets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "demux/Demuxer.h"
#include "demux/EsOutput.h"
#include "demux/PieceCursor.h"

namespace QETDemux {

class CProgramDemuxer final : public CDemuxer {
public:
    explicit CProgramDemuxer(std::uint8_t streamId);

    void Reset(std::uint64_t fileOffset, bool midStream) override;
    void Push(const std::uint8_t* data, std::size_t length, EsChunk& out) override;
    void Finish(EsChunk& out) override;
    const DemuxCounters& Counters() const noexcept override { return counters_; }
    std::uint64_t EsPosition() const noexcept override { return esPosition_; }

private:
    // Handles elements while the bytes suffice; atEnd: the file ends after
    // the bytes held.
    void Run(CEsAppender& out, bool atEnd);
    // Each returns false when it waits for more bytes.
    bool Resync(bool atEnd);
    bool VideoPacket(std::uint32_t size, CEsAppender& out, bool atEnd);
    void Consume(std::size_t n) noexcept;
    void StartResync() noexcept;

    const std::uint8_t streamId_;
    CPieceCursor cursor_;
    std::uint64_t pos_ = 0;         // file offset of the position
    std::uint64_t packOffset_ = 0;  // of the last pack header
    bool inPack_ = false;           // the packets read follow a pack header (none since the reset or garbage)
    std::uint64_t skip_ = 0;        // bytes of the packet being passed over still to come
    bool resyncing_ = false;
    bool synced_ = false;     // an element was read since the reset: a later search counts as a loss
    bool zerosOnly_ = false;  // a search passed nothing but zero bytes (padding, not a loss)
    bool finished_ = false;
    std::uint64_t esPosition_ = 0;
    DemuxCounters counters_;
};

}  // namespace QETDemux
