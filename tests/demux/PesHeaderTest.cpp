// PES headers of both forms, cut short and broken; the CRC of sections and
// their assembly from packet payloads.
#include <gtest/gtest.h>

#include <string>

#include "demux/PesHeader.h"
#include "demux/PsiSections.h"
#include "tests/demux/TsFixture.h"

namespace {

using namespace QETDemux;
using qet_demux_test::Bytes;

TEST(PesHeader, BothFormsTheirTimeStampsAndTheirLengths) {
    // PTS 0x1_2345_6789 and DTS 0x0_8765_4321 in their five-byte forms.
    const Bytes pts2 = {0x29, 0x8D, 0x15, 0xCF, 0x13}, dts = {0x15, 0x1D, 0x95, 0x86, 0x43};
    // Joins the parts of a header. A time stamp holds 3, 15 and 15 bits, each group closed by a
    // marker bit. In pts2, 0x29 gives 4, 0x8D15 >> 1 gives 0x468A and 0xCF13 >> 1 gives 0x6789;
    // shifted by 30, 15 and 0 they make 0x123456789. The cases with a DTS start with 0x39 instead:
    // the same top bits under the prefix for a PTS that a DTS follows.
    auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes out;
        for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const struct {
        const char* name;
        Bytes bytes;
        // Invalid covers a header that runs past its own packet: with length 4 the packet ends at
        // byte 10, but 9 + 5 header bytes reach 14. A length of 0 sets no such limit, and "MPEG-2,
        // nothing" is Complete.
        PesParse result;
        // Counted from the start code. MPEG-2 has 9 bytes plus the count in the ninth, so 8 gives
        // 17 with the stuffing included. MPEG-1 has 6 plus what is there: 3 stuffing, 2 STD buffer
        // and 5 PTS bytes give 16. Padding and private stream 2 end after the length field, at 6.
        std::uint32_t headerLength;
        // hasPts tells whether a time stamp was read, not whether its flag is set: with the flag
        // set but only 2 header bytes announced, the header is Complete and hasPts is false.
        bool mpeg2, scrambled, hasPts, hasDts;
    } cases[] = {
        {"MPEG-2, PTS", cat({{0, 0, 1, 0xE0, 0, 20, 0x80, 0x80, 5}, pts2}), PesParse::Complete, 14, true, false, true,
         false},
        {"MPEG-2, PTS and DTS", cat({{0, 0, 1, 0xE0, 0, 20, 0x81, 0xC0, 10}, {0x39, 0x8D, 0x15, 0xCF, 0x13}, dts}),
         PesParse::Complete, 19, true, false, true, true},
        {"MPEG-2, stuffing after the PTS", cat({{0, 0, 1, 0xC0, 0, 20, 0x84, 0x80, 8}, pts2, {0xFF, 0xFF, 0xFF}}),
         PesParse::Complete, 17, true, false, true, false},
        {"MPEG-2, nothing", {0, 0, 1, 0xE0, 0, 0, 0x80, 0x00, 0}, PesParse::Complete, 9, true, false, false, false},
        {"MPEG-2, PTS flag without room",
         {0, 0, 1, 0xE0, 0, 9, 0x80, 0x80, 2, 0, 0},
         PesParse::Complete,
         11,
         true,
         false,
         false,
         false},
        {"MPEG-2, scrambled", {0, 0, 1, 0xE0, 0, 9, 0xB0, 0x00, 0}, PesParse::Complete, 9, true, true, false, false},
        {"MPEG-1, stuffing, STD buffer, PTS", cat({{0, 0, 1, 0xE0, 0, 30, 0xFF, 0xFF, 0xFF, 0x60, 0x2E}, pts2}),
         PesParse::Complete, 16, false, false, true, false},
        {"MPEG-1, PTS and DTS", cat({{0, 0, 1, 0xC0, 0, 30}, {0x39, 0x8D, 0x15, 0xCF, 0x13}, dts}), PesParse::Complete,
         16, false, false, true, true},
        {"MPEG-1, nothing", {0, 0, 1, 0xE0, 0, 30, 0x0F}, PesParse::Complete, 7, false, false, false, false},
        {"padding", {0, 0, 1, 0xBE, 0, 4, 0xFF, 0xFF}, PesParse::Complete, 6, false, false, false, false},
        {"private stream 2", {0, 0, 1, 0xBF, 3, 0xD4, 0}, PesParse::Complete, 6, false, false, false, false},
        {"MPEG-1, bad flags", {0, 0, 1, 0xE0, 0, 30, 0x10, 0, 0}, PesParse::Invalid, 0, false, false, false, false},
        {"no start code", {0, 0, 2, 0xE0, 0, 9, 0x80, 0, 0}, PesParse::Invalid, 0, false, false, false, false},
        {"a video start code", {0, 0, 1, 0xB3, 0, 9, 0x80, 0, 0}, PesParse::Invalid, 0, false, false, false, false},
        {"longer than its packet",
         {0, 0, 1, 0xE0, 0, 4, 0x80, 0x80, 5, 0x21, 0, 1, 0, 1},
         PesParse::Invalid,
         0,
         false,
         false,
         false,
         false},
        {"stuffing past its packet",
         {0, 0, 1, 0xE0, 0, 2, 0xFF, 0xFF, 0xFF},
         PesParse::Invalid,
         0,
         false,
         false,
         false,
         false},
    };
    for (const auto& c : cases) {
        PesHeader h;
        // A value that no case expects, so finding it again after a failed parse shows that the
        // field was not written.
        h.headerLength = 12345;
        ASSERT_EQ(ParsePesHeader(c.bytes.data(), c.bytes.size(), &h), c.result) << c.name;
        if (c.result != PesParse::Complete) {
            EXPECT_EQ(h.headerLength, 12345u) << c.name << ": the header is left as it was";
            continue;
        }
        EXPECT_EQ(h.streamId, c.bytes[3]) << c.name;
        // Big-endian: for private stream 2 the bytes 3 and 0xD4 give 980. That is far more than
        // the bytes supplied, so Complete needs the header alone and not the packet's payload.
        EXPECT_EQ(h.packetLength, std::uint32_t(c.bytes[4] << 8 | c.bytes[5])) << c.name;
        EXPECT_EQ(h.headerLength, c.headerLength) << c.name;
        EXPECT_EQ(h.mpeg2, c.mpeg2) << c.name;
        EXPECT_EQ(h.scrambled, c.scrambled) << c.name;
        EXPECT_EQ(h.hasPts, c.hasPts) << c.name;
        EXPECT_EQ(h.hasDts, c.hasDts) << c.name;
        // Without a PTS both sides are 0, so the field's content is left open in that case.
        EXPECT_EQ(h.hasPts ? h.pts : 0, c.hasPts ? 0x123456789ull : 0) << c.name;
        EXPECT_EQ(h.hasDts ? h.dts : 0, c.hasDts ? 0x87654321ull : 0) << c.name;
        // Every shorter prefix needs more.
        for (std::size_t n = 0; n < c.headerLength; ++n)
            EXPECT_EQ(ParsePesHeader(c.bytes.data(), n, &h), PesParse::NeedMore) << c.name << ", " << n << " bytes";
    }
}

TEST(PsiSections, CrcCheckValueAndSectionsAcrossAndWithinPackets) {
    const std::string check = "123456789";
    // The usual check string for CRCs, with the result known for the MPEG-2 variant of CRC-32; it
    // pins the polynomial, start value and bit order independently of the fixture, which uses the
    // same function to build its sections.
    EXPECT_EQ(Crc32Mpeg(reinterpret_cast<const std::uint8_t*>(check.data()), check.size()), 0x0376E6E7u);

    using qet_demux_test::Pat;
    using qet_demux_test::Pmt;
    const Bytes a = Pat({{1, 0x1000}, {2, 0x1001}}), b = Pmt(1, {{0x02, 0x100, {}}});
    // With no final inversion, running the CRC over a section and its own stored CRC leaves 0.
    EXPECT_EQ(Crc32Mpeg(a.data(), a.size()), 0u);
    // Two sections in one payload, then one cut by the payload's end whose
    // tail follows the next unit start's pointer_field.
    Bytes first = {0};
    // After the pointer_field of 0 come a (20 bytes), b (21 bytes) and the first 10 bytes of a
    // again, 52 bytes in all.
    first.insert(first.end(), a.begin(), a.end());
    first.insert(first.end(), b.begin(), b.end());
    first.insert(first.end(), a.begin(), a.begin() + 10);
    // The pointer_field is 20 - 10 = 10: that many bytes still belong to the section begun in the
    // payload before.
    Bytes second = {std::uint8_t(a.size() - 10)};
    second.insert(second.end(), a.begin() + 10, a.end());
    // Stuffing: 0xFF in the place of a table_id means that no further section follows.
    second.insert(second.end(), 20, 0xFF);
    CSectionAssembler assembler;
    std::vector<Bytes> sections;
    assembler.Feed(first.data(), first.size(), true, sections);
    ASSERT_EQ(sections.size(), 2u);
    // Must be the same assembler, since it holds the 10 bytes left over from first. Feed appends
    // to sections, so the counts here and below are running totals.
    assembler.Feed(second.data(), second.size(), true, sections);
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0], a);
    EXPECT_EQ(sections[1], b);
    EXPECT_EQ(sections[2], a);
    PatSection pat;
    ASSERT_TRUE(ParsePat(sections[2].data(), sections[2].size(), &pat));
    ASSERT_EQ(pat.programs.size(), 2u);
    EXPECT_EQ(pat.programs[1].program, 2);
    EXPECT_EQ(pat.programs[1].pid, 0x1001);
    // A payload without a unit start before any section began: nothing.
    CSectionAssembler fresh;
    // Starts past the pointer_field, as a payload without a unit start has none. The assembler has
    // no section open, so the tail of a has nothing to join.
    fresh.Feed(second.data() + 1, second.size() - 1, false, sections);
    EXPECT_EQ(sections.size(), 3u);
    // A bit error: the CRC drops the section.
    first[5] ^= 0x40;
    // Index 5 is byte 4 of a, the low byte of its id, because the pointer_field comes first. The
    // section's length is untouched, so the assembler still finds where b begins and loses only
    // the damaged section.
    assembler.Feed(first.data(), first.size(), true, sections);
    EXPECT_EQ(sections.size(), 4u);
    EXPECT_EQ(sections[3], b);
}

}  // namespace
