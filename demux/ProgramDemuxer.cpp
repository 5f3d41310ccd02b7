#include "demux/ProgramDemuxer.h"

#include "demux/PesHeader.h"
#include "demux/ProgramElements.h"

namespace QETDemux {

namespace {

bool AllZero(const std::uint8_t* p, std::size_t n) noexcept {
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] != 0) return false;
    return true;
}

}  // namespace

CProgramDemuxer::CProgramDemuxer(std::uint8_t streamId) : streamId_(streamId) { Reset(0, false); }

// Every PES packet of a program stream carries its own header, so a
// reposition into the middle of a stream starts like any other.
void CProgramDemuxer::Reset(std::uint64_t fileOffset, bool /*midStream*/) {
    cursor_.Clear();
    pos_ = fileOffset;
    packOffset_ = fileOffset;
    inPack_ = false;
    skip_ = 0;
    resyncing_ = false;
    synced_ = false;
    zerosOnly_ = false;
    finished_ = false;
    esPosition_ = 0;
}

void CProgramDemuxer::Push(const std::uint8_t* data, std::size_t length, EsChunk& out) {
    if (finished_) return;
    CEsAppender sink(out, length + cursor_.Available(), 0);
    cursor_.Attach(data, length);
    Run(sink, false);
}

void CProgramDemuxer::Finish(EsChunk& out) {
    if (finished_) return;
    CEsAppender sink(out, cursor_.Available(), 0);
    cursor_.Attach(nullptr, 0);
    Run(sink, true);
    if (skip_ > 0) {
        ++counters_.truncatedPackets;
        pos_ += skip_;
        skip_ = 0;
    }
    cursor_.Clear();
    finished_ = true;
}

void CProgramDemuxer::Consume(std::size_t n) noexcept {
    cursor_.Consume(n);
    pos_ += n;
}

void CProgramDemuxer::Run(CEsAppender& out, bool atEnd) {
    for (;;) {
        if (skip_ > 0) {
            const std::size_t done = cursor_.Skip(skip_);
            skip_ -= done;
            pos_ += done;
            if (skip_ > 0) return;
        }
        if (resyncing_ && !Resync(atEnd)) return;
        // The element from the bytes in place; only one cut by the end of
        // the piece is read again as its bytes are joined.
        std::size_t n = 0;
        const std::uint8_t* p = cursor_.Contiguous(&n);
        Element e = ReadElement(p, n);
        while (e.kind == ElementKind::NeedMore) {
            p = cursor_.Need(e.size);
            if (!p) break;
            e = ReadElement(p, e.size);
        }
        if (!p) {
            if (atEnd) {
                // A start code seen: an element cut by the end; else stray bytes.
                const std::size_t left = cursor_.Available();
                if (e.size > 4)
                    ++counters_.truncatedPackets;
                else
                    counters_.skippedBytes += left;
                cursor_.Clear();
                pos_ += left;
            }
            return;
        }
        switch (e.kind) {
            case ElementKind::NeedMore:
            case ElementKind::Invalid:
                StartResync();
                break;
            case ElementKind::EndCode:
                synced_ = true;
                Consume(e.size);
                break;
            case ElementKind::Pack:
                synced_ = true;
                // A stuffing length past the 0xFF bytes there are: the next
                // element starts after those.
                if (e.badStuffing) ++counters_.pesErrors;
                packOffset_ = pos_;
                inPack_ = true;
                Consume(e.size);
                break;
            case ElementKind::Packet:
                synced_ = true;
                if (e.code == streamId_) {
                    if (!VideoPacket(e.size, out, atEnd)) return;
                } else {
                    skip_ = e.size;
                }
                break;
        }
    }
}

void CProgramDemuxer::StartResync() noexcept {
    // The bytes at the position start no element: the search begins one on,
    // and what it finds belongs to no pack seen.
    std::size_t n = 0;
    const std::uint8_t* p = cursor_.Contiguous(&n);
    zerosOnly_ = p[0] == 0;
    ++counters_.skippedBytes;
    Consume(1);
    resyncing_ = true;
    inPack_ = false;
}

bool CProgramDemuxer::Resync(bool atEnd) {
    for (;;) {
        const std::uint8_t* p = cursor_.Need(4);
        if (!p) {
            if (atEnd) {
                std::size_t n = 0;
                const std::uint8_t* rest = cursor_.Contiguous(&n);
                zerosOnly_ = zerosOnly_ && AllZero(rest, n);
                counters_.skippedBytes += n;
                Consume(n);
                resyncing_ = false;
                if (synced_ && !zerosOnly_) ++counters_.syncLosses;
            }
            return false;
        }
        if (IsSystemStartCode(p)) {
            resyncing_ = false;
            if (synced_ && !zerosOnly_) ++counters_.syncLosses;
            return true;
        }
        // The next candidate where the bytes lie; the last three may begin
        // one that the next bytes complete.
        std::size_t n = 0;
        const std::uint8_t* c = cursor_.Contiguous(&n);
        std::size_t at = FindSystemStartCode(c, 1, n);
        if (at == n) at = n - 3;
        zerosOnly_ = zerosOnly_ && AllZero(c, at);
        counters_.skippedBytes += at;
        Consume(at);
    }
}

bool CProgramDemuxer::VideoPacket(std::uint32_t size, CEsAppender& out, bool atEnd) {
    // The packet and the next element's start code, to check the length.
    const std::uint8_t* p = cursor_.Need(std::size_t(size) + 4);
    const bool lookahead = p != nullptr;
    if (!p) {
        if (!atEnd) return false;
        p = cursor_.Need(size);
        if (!p) {
            ++counters_.truncatedPackets;
            const std::size_t left = cursor_.Available();
            cursor_.Clear();
            pos_ += left;
            return true;
        }
    }
    PesHeader header;
    if (ParsePesHeader(p, size, &header) != PesParse::Complete) {
        ++counters_.pesErrors;
        Consume(size);
        return true;
    }
    if (header.scrambled) {
        ++counters_.scrambledPackets;
        Consume(size);
        return true;
    }
    std::size_t end = size;
    if (lookahead && !IsSystemStartCode(p + size)) {
        // The length leads nowhere.  Video never holds a system start code:
        // one inside the payload is where the packet really ended.
        const std::size_t at = FindSystemStartCode(p, header.headerLength, std::size_t(size) + 3);
        if (at < size) {
            end = at;
            ++counters_.pesErrors;
        }
    }
    PesStartMark mark{true, header.hasPts, header.pts};
    if (end > header.headerLength)
        out.Append(p + header.headerLength, std::uint32_t(end - header.headerLength), inPack_ ? packOffset_ : pos_, 0,
                   esPosition_, mark);
    Consume(end);
    return true;
}

}  // namespace QETDemux
