/*
 * Checks the Base64 encoder's line layout and limits, and how forgiving the decoder is. The
 * encoder is held to length formulas, to fixed texts and to the coreutils program; the decoder to
 * tables of odd input in 8-bit and UTF-16 text, and to the encoder's own output. The file-local
 * helpers wrap the library calls and turn a refusal into a test failure plus an empty result, so a
 * loop can go on to its next size.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "settings/Base64.h"
#include "tests/support/TestStreams.h"

using namespace NM2VSettings;

namespace {

// A fixed seed gives the same bytes on each run, so a failure reported for one size can be
// repeated.
std::vector<std::uint8_t> RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> bytes(n);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
    return bytes;
}

// A refusal is recorded as a failure and yields "", where value() would throw. The length is
// narrowed to 32 bits, so callers must stay below that range.
std::string Encode(const std::vector<std::uint8_t>& bytes) {
    auto text = EncodeBase64(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    EXPECT_TRUE(text.has_value());
    return text.value_or("");
}

// Leaves padding and all other characters in place, so what remains can be compared with unwrapped
// Base64.
std::string WithoutLineBreaks(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != '\r' && c != '\n') out += c;
    return out;
}

std::vector<std::uint8_t> Decode(std::string_view text) {
    auto bytes = DecodeBase64Text(text);
    EXPECT_TRUE(bytes.has_value());
    return bytes.value_or(std::vector<std::uint8_t>{});
}

}  // namespace

TEST(Base64Encode, LineLayout) {
    // Every 19 whole groups end a 76-character line with CR LF; the padded
    // rest follows directly; a text never ends in CR LF unless its whole
    // groups fill their last line and there is no rest.
    for (std::size_t n = 1; n <= 500; ++n) {
        const std::string text = Encode(RandomBytes(n, static_cast<unsigned>(n)));
        const std::size_t groups = n / 3;
        ASSERT_EQ(text.size(), EncodedLength(static_cast<std::int32_t>(n))) << n;
        // For n = 58: 19 groups give 76 characters, one line break adds 2 and the single byte left
        // over adds a padded group of 4, together 82.
        ASSERT_EQ(text.size(), groups * 4 + (groups / 19) * 2 + (n % 3 ? 4 : 0)) << n;
        std::size_t at = 0, lines = 0;
        // After the loop, at stands behind the last line break, so text.size() - at is the length
        // of the unfinished line, 0 when the text ends in a break.
        for (std::size_t pos; (pos = text.find("\r\n", at)) != std::string::npos; at = pos + 2, ++lines)
            ASSERT_EQ(pos - at, 76u) << "n=" << n << " line " << lines;
        EXPECT_EQ(lines, groups / 19) << n;
        EXPECT_LE(text.size() - at, 76u) << n;
        const bool endsWithBreak = text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0;
        // n = 57 fills a line exactly and ends in CR LF; n = 58 has its break in the middle,
        // followed by the padded group.
        EXPECT_EQ(endsWithBreak, groups > 0 && groups % 19 == 0 && n % 3 == 0) << n;
        // A text ending in CR LF counts as having no pads, which agrees with n % 3 == 0 in that
        // case.
        const std::size_t pads = text.size() - text.find_last_not_of('=') - 1;
        EXPECT_EQ(pads, n % 3 == 0 ? 0u : 3 - n % 3) << n;
    }
}

TEST(Base64Encode, DataMatchesCoreutilsBase64) {
    const std::string dir = qet_test::TempDir();
    // The sizes sit on and beside the edges: 3 bytes fill a group, 57 a line, and 456 eight lines.
    for (std::size_t n : {1u, 2u, 3u, 56u, 57u, 58u, 456u, 464u, 4096u, 100001u}) {
        const auto bytes = RandomBytes(n, 7u + static_cast<unsigned>(n));
        const std::string path = dir + "/bytes" + std::to_string(n);
        qet_test::WriteFileBytes(path, bytes);
        std::string reference;
        // -w 0 turns off the program's own wrapping, since its line ends differ from the encoder's
        // CR LF.
        ASSERT_EQ(qet_test::RunCommand("base64 -w 0 '" + path + "'", &reference), 0) << "coreutils base64 missing";
        EXPECT_EQ(WithoutLineBreaks(Encode(bytes)), WithoutLineBreaks(reference)) << n;
    }
}

TEST(Base64Encode, ExamplesAndLongLines) {
    const std::vector<std::uint8_t> zero8(8, 0);
    EXPECT_EQ(Encode(zero8), "AAAAAAAAAAA=");
    std::vector<std::uint8_t> two(16, 0);
    // Byte 8 is the last of the third group. 100 is 0x64: its top two bits end up in the third
    // character as B, its low six bits, 36, are k, hence AABk.
    two[8] = 100;
    EXPECT_EQ(Encode(two), "AAAAAAAAAABkAAAAAAAAAA==");

    // 57 elements: 8 full lines, each with its line break.
    const std::string t57 = Encode(std::vector<std::uint8_t>(456, 0));
    // 456 bytes are 152 groups or 608 characters, plus 8 line breaks of 2.
    EXPECT_EQ(t57.size(), 624u);
    std::string line(76, 'A');
    std::string expected57;
    for (int i = 0; i < 8; ++i) expected57 += line + "\r\n";
    EXPECT_EQ(t57, expected57);
    // 58 elements: then a last line of 12 characters with one pad.
    const std::string t58 = Encode(std::vector<std::uint8_t>(464, 0));
    EXPECT_EQ(t58, expected57 + "AAAAAAAAAAA=");
}

TEST(Base64Encode, RefusesEmptyMissingAndOversizedInput) {
    const std::uint8_t byte = 0;
    EXPECT_FALSE(EncodeBase64(nullptr, 1));
    EXPECT_FALSE(EncodeBase64(&byte, 0));
    EXPECT_FALSE(EncodeBase64(&byte, -1));
    // Refused by length alone: the one byte behind the pointer is never read.
    EXPECT_FALSE(EncodeBase64(&byte, kMaxEncodeBytes + 1));
    EXPECT_FALSE(EncodeBase64(&byte, INT32_MAX));
}

TEST(Base64Decode, Tolerance) {
    struct Case {
        std::string text;
        std::vector<std::uint8_t> bytes;
    };
    // Leftover bits short of a byte are dropped: "AB" holds 12 bits and gives one byte. In
    // "TQ==TQ==" the four letters form one group, 4D 04 D0. Texts with an inner NUL need the
    // explicit length, or the string would stop there. The last literal is split because \x81A
    // would be read as one hex escape.
    const Case cases[] = {
        {"A", {}},
        {"AB", {0x00}},
        {"", {}},
        {"====\r\n \t", {}},
        {"AAAAAAAAAAA=", std::vector<std::uint8_t>(8, 0)},
        {" A A A A\tA A A A\r\nA A A = ", std::vector<std::uint8_t>(8, 0)},
        {"AAAAAAAAAABkAAAAAAAAAA==", {0, 0, 0, 0, 0, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0}},
        {"/w==", {0xFF}},
        {"//8=", {0xFF, 0xFF}},
        {"+/+/", {0xFB, 0xFF, 0xBF}},
        // Padding ends nothing: the next characters continue the group.
        {"AA==AA==", {0, 0, 0}},
        {"TQ==TQ==", {0x4D, 0x04, 0xD0}},
        // NUL ends the text only where a new group would begin.
        {std::string("AAAA\0AAAA", 9), {0, 0, 0}},
        {std::string("AA\0AA", 5), {0, 0, 0}},
        {std::string("AAAA\n\0AAAA", 10), {0, 0, 0, 0, 0, 0}},
        {std::string("\0AAAA", 5), {}},
        // 8-bit characters outside ASCII are never alphabet characters.
        {"\xC1\xC1\xC1\xC1", {}},
        {"A\xC3\x81"
         "A",
         {0x00}},
    };
    for (const auto& c : cases) EXPECT_EQ(Decode(c.text), c.bytes) << '"' << c.text << '"';
}

TEST(Base64Decode, Utf16CharactersOutsideAsciiAreSkipped) {
    struct Case {
        std::u16string text;
        std::size_t bytes;
    };
    // A decoder that cut each character to its low byte would take these for alphabet characters
    // or a NUL. Cut that way, the fourth row would hold six characters and give 4 bytes instead of
    // 3.
    const Case cases[] = {
        {u"\u0141\u0141", 0},              // low byte 0x41 is "A"
        {u"\uFF21\uFF21\uFF21\uFF21", 0},  // fullwidth A
        {u"\u0100AAAA", 3},                // low byte 0 is not a NUL
        {u"AA\u012B\u012FAA", 3},          // low bytes "+" and "/"
        {u"AAAA\U0001F600AAAA", 6},
        {u"AAAA", 3},
    };
    for (const auto& c : cases) {
        auto bytes = DecodeBase64Text(c.text);
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(bytes->size(), c.bytes);
    }
}

TEST(Base64Decode, CountsAndNeverWritesPastTheCapacity) {
    const std::string text = "AAECAwQFBgcICQ==";  // 0..9
    std::size_t capacity = 0;
    // A null buffer is a size query: the result is false, and capacity receives the 10 bytes
    // needed.
    EXPECT_FALSE(DecodeBase64(text.data(), text.size(), nullptr, &capacity));
    EXPECT_EQ(capacity, 10u);

    std::vector<std::uint8_t> buffer(16, 0xEE);
    capacity = 4;
    // With room for 4, capacity still reports the full need of 10, and the bytes from index 4 on
    // must keep their 0xEE.
    EXPECT_FALSE(DecodeBase64(text.data(), text.size(), buffer.data(), &capacity));
    EXPECT_EQ(capacity, 10u);
    for (std::size_t i = 4; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0xEE) << i;

    capacity = 10;
    EXPECT_TRUE(DecodeBase64(text.data(), text.size(), buffer.data(), &capacity));
    EXPECT_EQ(capacity, 10u);
    for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(buffer[i], i);
    EXPECT_EQ(buffer[10], 0xEE);

    // The length given bounds the reading, not a terminator.
    capacity = 16;
    // Four of the 16 characters are one group, so 3 bytes, although more valid text follows in
    // memory.
    EXPECT_TRUE(DecodeBase64(text.data(), 4, buffer.data(), &capacity));
    EXPECT_EQ(capacity, 3u);
}

TEST(Base64Decode, EncoderOutputWithAndWithoutLineBreaksRoundTrips) {
    for (std::size_t n : {1u, 2u, 3u, 57u, 456u, 464u, 10000u}) {
        const auto bytes = RandomBytes(n, static_cast<unsigned>(n) * 3u);
        const std::string text = Encode(bytes);
        EXPECT_EQ(Decode(text), bytes) << n;
        EXPECT_EQ(Decode(WithoutLineBreaks(text)), bytes) << n;
        // Base64 text is pure ASCII, so widening character by character gives the same text in
        // UTF-16.
        std::u16string wide(text.begin(), text.end());
        auto fromWide = DecodeBase64Text(wide);
        ASSERT_TRUE(fromWide.has_value());
        EXPECT_EQ(*fromWide, bytes) << n;
    }
}
