/*
 * Rebuilds table sections from packet payloads and parses sections and program stream maps into
 * lists of streams. Feed gathers payload bytes in one buffer, and Collect cuts the finished
 * sections off its front, keeping an unfinished tail for the next packet. The parsers work on one
 * whole section or map and fill a local result that is moved out at the end, so the caller's
 * object is untouched when they return false.
 */
#include "demux/PsiSections.h"

#include <array>

#include "demux/StreamTypes.h"

namespace QETDemux {

namespace {

// The 12-bit length can give up to 3 + 4095 = 4098 bytes, so only the lengths 4094 and 4095 exceed
// this limit.
constexpr std::size_t kMaxSectionBytes = 4096;
constexpr std::uint8_t kPatTableId = 0x00;
constexpr std::uint8_t kPmtTableId = 0x02;

// Entry i is the remainder of byte i after its 8 bit steps: for i = 1 seven shifts reach
// 0x80000000 and the eighth leaves 0x04C11DB7.
constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i << 24;
        for (int bit = 0; bit < 8; ++bit) c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

std::uint16_t Read16(const std::uint8_t* p) { return std::uint16_t(p[0] << 8 | p[1]); }

// The long form's header; the section's length field must match n.
bool ParseLongHeader(const std::uint8_t* s, std::size_t n, PsiHeader* h) {
    // 8 header bytes and 4 of CRC_32 are the least a long section holds; this also covers the
    // fixed reads below.
    if (n < 12 || !(s[1] & 0x80)) return false;
    // The length field counts the bytes behind itself: a PAT with one program has 5 + 4 + 4 = 13,
    // so n must be 16.
    if (3 + std::size_t(Read16(s + 1) & 0x0FFF) != n) return false;
    h->tableId = s[0];
    h->idExtension = Read16(s + 3);
    h->version = (s[5] >> 1) & 0x1F;
    h->current = s[5] & 1;
    h->number = s[6];
    h->lastNumber = s[7];
    return h->number <= h->lastNumber;
}

}  // namespace

std::uint32_t Crc32Mpeg(const std::uint8_t* p, std::size_t n) noexcept {
    std::uint32_t crc = 0xFFFFFFFFu;
    // The register's top byte and the next input byte together pick the entry, which does eight
    // bit steps at once.
    for (std::size_t i = 0; i < n; ++i) crc = (crc << 8) ^ kCrcTable[(crc >> 24) ^ p[i]];
    return crc;
}

void CSectionAssembler::Feed(const std::uint8_t* payload, std::size_t length, bool unitStart,
                             std::vector<std::vector<std::uint8_t>>& sections) {
    if (length == 0) return;
    if (!unitStart) {
        // The start of this section was not seen, so its continuation is useless until a packet
        // with unitStart arrives.
        if (!active_) return;
        buffer_.insert(buffer_.end(), payload, payload + length);
        Collect(sections);
        return;
    }
    const std::size_t pointer = payload[0];
    // The pointer leads past the payload, so no section start can be located and the partial
    // section is dropped too.
    if (1 + pointer > length) {
        active_ = false;
        buffer_.clear();
        return;
    }
    // The pointer_field's bytes end the section begun before.
    if (active_) {
        buffer_.insert(buffer_.end(), payload + 1, payload + 1 + pointer);
        Collect(sections);
    }
    // With a pointer of 3, bytes 1 to 3 end the old section and the new one begins at byte 4.
    // Whatever the old one still lacked is given up here.
    buffer_.assign(payload + 1 + pointer, payload + length);
    active_ = true;
    Collect(sections);
}

// Cuts sections off while whole ones are held. Clearing active_ discards the rest of the buffer,
// and Feed then ignores payloads until the next unitStart.
void CSectionAssembler::Collect(std::vector<std::vector<std::uint8_t>>& sections) {
    std::size_t at = 0;
    while (active_) {
        const std::size_t have = buffer_.size() - at;
        if (have >= 1 && buffer_[at] == 0xFF) {  // stuffing up to the packet's end
            active_ = false;
            break;
        }
        // The length field ends with the third byte; until then the section's size is unknown.
        if (have < 3) break;
        const std::size_t total = 3 + std::size_t(Read16(&buffer_[at + 1]) & 0x0FFF);
        if (total > kMaxSectionBytes) {
            active_ = false;
            break;
        }
        if (have < total) break;
        const std::uint8_t* s = &buffer_[at];
        // Short-form sections (no syntax indicator) carry no CRC.
        if (!(s[1] & 0x80) || Crc32Mpeg(s, total) == 0) sections.emplace_back(s, s + total);
        // A section with a wrong CRC is passed over by its length as well, so those behind it are
        // still found.
        at += total;
    }
    if (!active_) {
        buffer_.clear();
    } else if (at > 0) {
        // Erased once after the loop, which leaves the unfinished section at index 0 for the next
        // Feed.
        buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(at));
    }
}

bool ParsePat(const std::uint8_t* s, std::size_t n, PatSection* pat) {
    PatSection out;
    if (!ParseLongHeader(s, n, &out.header) || out.header.tableId != kPatTableId) return false;
    // The second 4 keeps the CRC_32 out of the list: with n = 16 only i = 8 fits, giving one
    // program.
    for (std::size_t i = 8; i + 4 + 4 <= n; i += 4)
        out.programs.push_back({Read16(s + i), std::uint16_t(Read16(s + i + 2) & 0x1FFF)});
    *pat = std::move(out);
    return true;
}

bool ParsePmt(const std::uint8_t* s, std::size_t n, bool bluray, PmtSection* pmt) {
    PmtSection out;
    if (!ParseLongHeader(s, n, &out.header) || out.header.tableId != kPmtTableId) return false;
    const std::size_t end = n - 4;  // the CRC_32
    const std::size_t infoLength = Read16(s + 10) & 0x0FFF;
    std::size_t i = 12 + infoLength;
    // This has to precede HasRegistration, which reads infoLength bytes from s + 12.
    if (i > end) return false;
    // Settled before the streams are read because it changes what their types mean: 0x80 is LPCM
    // with it and private data without.
    bluray = bluray || HasRegistration(s + 12, infoLength, "HDMV");
    while (i + 5 <= end) {
        const std::size_t esInfo = Read16(s + i + 3) & 0x0FFF;
        // One stream whose descriptors overrun the section rejects the whole PMT, not just that
        // entry.
        if (i + 5 + esInfo > end) return false;
        PmtStream stream;
        stream.streamType = s[i];
        stream.pid = Read16(s + i + 1) & 0x1FFF;
        stream.codec = CodecOfStreamType(stream.streamType, s + i + 5, esInfo, bluray);
        out.streams.push_back(stream);
        i += 5 + esInfo;
    }
    *pmt = std::move(out);
    return true;
}

bool ParseProgramStreamMap(const std::uint8_t* p, std::size_t n, std::vector<PsmStream>* streams) {
    // start code (4), length (2), flags (2), info length (2), map length (2), CRC_32 (4)
    if (n < 16 || p[3] != 0xBC || 6 + std::size_t(Read16(p + 4)) != n || Crc32Mpeg(p, n) != 0) return false;
    const std::size_t end = n - 4;
    // Without descriptors the map length is at 10 and the entries start at 12; a single bare entry
    // ends at 16, and the CRC_32 brings n to 20.
    std::size_t i = 10 + std::size_t(Read16(p + 8));
    if (i + 2 > end) return false;
    const std::size_t mapEnd = i + 2 + std::size_t(Read16(p + i));
    if (mapEnd > end) return false;
    i += 2;
    std::vector<PsmStream> out;
    // Each entry is type, stream_id and a 2-byte descriptor length, then the descriptors; fewer
    // than 4 bytes left over are ignored.
    while (i + 4 <= mapEnd) {
        const std::size_t esInfo = Read16(p + i + 2);
        if (i + 4 + esInfo > mapEnd) return false;
        out.push_back({p[i], p[i + 1], CodecOfStreamType(p[i], p + i + 4, esInfo, false)});
        i += 4 + esInfo;
    }
    *streams = std::move(out);
    return true;
}

}  // namespace QETDemux
