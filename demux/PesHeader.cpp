/*
 * Reads a PES header whose bytes may still be incomplete. ParsePesHeader checks the start code,
 * takes id and length, and lets the top two bits of byte 6 choose the MPEG-2 or MPEG-1 parser.
 * Each parser finds the header's end before it reads a time stamp. The caller's header is written
 * only on Complete, so a NeedMore can be retried with more bytes from the same start.
 */
#include "demux/PesHeader.h"

namespace QETDemux {

bool PesHasNoHeader(std::uint8_t streamId) noexcept {
    switch (streamId) {
        case 0xBC:  // program stream map
        case 0xBE:  // padding
        case 0xBF:  // private stream 2
        case 0xF0:  // ECM
        case 0xF1:  // EMM
        case 0xF2:  // DSM-CC
        case 0xF8:  // H.222.1 type E
        case 0xFF:  // program stream directory
            return true;
        default:
            return false;
    }
}

namespace {

// The MPEG-1 form: 0xFF stuffing, an optional STD buffer size ('01'), then
// PTS ('0010'), PTS and DTS ('0011') or nothing ('00001111').
PesParse ParseMpeg1(const std::uint8_t* p, std::size_t n, PesHeader* h) noexcept {
    std::size_t i = 6;
    while (i < n && p[i] == 0xFF) ++i;
    if (i >= n) return PesParse::NeedMore;
    // The STD buffer field takes two bytes; the time stamp flags follow it.
    if ((p[i] & 0xC0) == 0x40) {
        i += 2;
        if (i >= n) return PesParse::NeedMore;
    }
    const std::uint8_t flags = p[i];
    // Where the payload starts. With i = 6, flags 0x21 (PTS) give 11, 0x31 (PTS and DTS) give 16
    // and 0x0F gives 7.
    std::size_t end;
    if ((flags & 0xF0) == 0x20)
        end = i + 5;
    else if ((flags & 0xF0) == 0x30)
        end = i + 10;
    else if (flags == 0x0F)
        end = i + 1;
    else
        return PesParse::Invalid;
    if (end > n) return PesParse::NeedMore;
    // This mask accepts both 0x2x and 0x3x; bit 0x10 then tells whether a DTS follows the PTS.
    if ((flags & 0xE0) == 0x20) {
        h->hasPts = true;
        h->pts = ReadTimeStamp(p + i);
        if (flags & 0x10) {
            h->hasDts = true;
            h->dts = ReadTimeStamp(p + i + 5);
        }
    }
    h->headerLength = std::uint32_t(end);
    return PesParse::Complete;
}

PesParse ParseMpeg2(const std::uint8_t* p, std::size_t n, PesHeader* h) noexcept {
    if (n < 9) return PesParse::NeedMore;
    // p[8] counts all the header data, stuffing included: a value of 10 puts the payload at byte
    // 19.
    const std::size_t end = 9 + std::size_t(p[8]);
    if (end > n) return PesParse::NeedMore;
    h->mpeg2 = true;
    h->scrambled = (p[6] & 0x30) != 0;
    const unsigned ptsDts = p[7] >> 6;
    // A flagged stamp is read only when the header data has room for it; otherwise payload bytes
    // would be taken for a time.
    if (ptsDts >= 2 && p[8] >= 5) {
        h->hasPts = true;
        h->pts = ReadTimeStamp(p + 9);
    }
    if (ptsDts == 3 && p[8] >= 10) {
        h->hasDts = true;
        h->dts = ReadTimeStamp(p + 14);
    }
    h->headerLength = std::uint32_t(end);
    return PesParse::Complete;
}

}  // namespace

PesParse ParsePesHeader(const std::uint8_t* p, std::size_t n, PesHeader* header) noexcept {
    if (n < 6) return PesParse::NeedMore;
    if (p[0] != 0 || p[1] != 0 || p[2] != 1 || p[3] < 0xBC) return PesParse::Invalid;
    PesHeader h;
    h.streamId = p[3];
    h.packetLength = std::uint32_t(p[4]) << 8 | p[5];
    PesParse result;
    if (PesHasNoHeader(h.streamId)) {
        h.headerLength = 6;
        result = PesParse::Complete;
    } else if (n < 7) {
        return PesParse::NeedMore;
    } else if ((p[6] & 0xC0) == 0x80) {
        result = ParseMpeg2(p, n, &h);
    } else {
        result = ParseMpeg1(p, n, &h);
    }
    // A header longer than its packet: the length or the header is wrong.
    const std::size_t seen = result == PesParse::Complete ? h.headerLength : n;
    // For example, packetLength 3 ends the packet at byte 9, so a 14-byte header is invalid. An
    // unfinished header is judged by the bytes given, which stops a caller from asking on past the
    // packet's end.
    if (h.packetLength != 0 && seen > std::size_t(h.packetLength) + 6) return PesParse::Invalid;
    if (result == PesParse::Complete) *header = h;
    return result;
}

}  // namespace QETDemux
