// The tables of a container: the PAT and PMT sections of a transport stream,
// cut out of the packets that carry them, and the program stream map.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "demux/StreamCatalog.h"

namespace QETDemux {

// CRC-32 of MPEG-2 sections (polynomial 0x04C11DB7, all ones at the start, no
// reflection): 0 over a section that ends with its correct CRC_32.
std::uint32_t Crc32Mpeg(const std::uint8_t* p, std::size_t n) noexcept;

// Joins the sections of one PID from the payloads of its packets: a section
// may span packets, and a packet may hold several.  Only sections whose
// CRC_32 holds are given out.
class CSectionAssembler {
public:
    // The payload of the PID's next packet; unitStart is its
    // payload_unit_start_indicator (a pointer_field leads the payload).
    // Appends the complete sections to sections.
    void Feed(const std::uint8_t* payload, std::size_t length, bool unitStart,
              std::vector<std::vector<std::uint8_t>>& sections);

private:
    void Collect(std::vector<std::vector<std::uint8_t>>& sections);

    std::vector<std::uint8_t> buffer_;
    bool active_ = false;  // buffer_ holds the head of a section
};

struct PatProgram {
    std::uint16_t program = 0;  // 0: the network PID
    std::uint16_t pid = 0;
};

struct PsiHeader {
    std::uint8_t tableId = 0;
    std::uint16_t idExtension = 0;  // transport_stream_id (PAT), program_number (PMT)
    std::uint8_t version = 0;
    bool current = false;  // current_next_indicator
    std::uint8_t number = 0;
    std::uint8_t lastNumber = 0;
};

struct PatSection {
    PsiHeader header;
    std::vector<PatProgram> programs;
};

struct PmtStream {
    std::uint8_t streamType = 0;
    std::uint16_t pid = 0;
    StreamCodec codec = StreamCodec::Unknown;
};

struct PmtSection {
    PsiHeader header;
    std::vector<PmtStream> streams;
};

// s[0 .. n-1]: one whole section (CRC checked by the assembler).
bool ParsePat(const std::uint8_t* s, std::size_t n, PatSection* pat);
// bluray: the file is M2TS; a program registered as "HDMV" counts as Blu-ray too.
bool ParsePmt(const std::uint8_t* s, std::size_t n, bool bluray, PmtSection* pmt);

struct PsmStream {
    std::uint8_t streamType = 0;
    std::uint8_t streamId = 0;
    StreamCodec codec = StreamCodec::Unknown;
};

// p[0 .. n-1]: a whole program stream map packet, from its start code
// 00 00 01 BC; false when it does not parse or its CRC_32 fails.
bool ParseProgramStreamMap(const std::uint8_t* p, std::size_t n, std::vector<PsmStream>* streams);

}  // namespace QETDemux
