// The piecewise decoder gives what DecodeTable gives for the whole text,
// wherever the text is cut and whatever stray characters it holds.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "settings/TableChecksum.h"
#include "settings/TableText.h"
#include "settings/TableTextDecoder.h"

namespace {

using namespace QETIndex;
using NM2VSettings::DecodeTable;
using NM2VSettings::TableTextDecoder;

// Decodes the text once as a whole and once in random pieces, then compares result and elements.
// Both decoders get the same element limit, so they must also refuse the same texts.
template <class Table>
void ExpectSameAsWhole(const std::string& text, std::mt19937& random, std::uint32_t maxElements) {
    Table whole;
    const bool wholeOk = DecodeTable(std::string_view(text), whole, maxElements);
    TableTextDecoder<typename Table::value_type> decoder(maxElements);
    for (std::size_t at = 0; at < text.size();) {
        // Pieces of 0 to 13 characters cut the groups of four at any point. A length of 0 feeds an
        // empty piece, which must change nothing.
        const std::size_t n =
            std::min<std::size_t>(std::uniform_int_distribution<int>(0, 13)(random), text.size() - at);
        decoder.Feed(std::string_view(text).substr(at, n));
        at += n;
    }
    Table pieces;
    const bool piecesOk = decoder.Finish(pieces);
    // A text that both refuse is agreement too; there are then no elements to compare.
    ASSERT_EQ(piecesOk, wholeOk) << text;
    if (wholeOk) {
        // Bit for bit: random bytes make NaNs, which never compare equal.
        ASSERT_EQ(pieces.Length(), whole.Length()) << testing::PrintToString(text);
        EXPECT_EQ(std::memcmp(pieces.Data(), whole.Data(), whole.Length() * 8), 0) << testing::PrintToString(text);
    }
}

TEST(TableTextDecoder, AgreesWithTheWholeTextDecoderOnRandomTexts) {
    std::mt19937 random(20261224);
    // The base64 alphabet stands here twice, so only 9 of 137 characters are padding, white space
    // or foreign. Most groups stay whole, and long texts still decode to several elements.
    const std::string characters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=\r\n \t-*\x80\xC3";
    for (int round = 0; round < 3000; ++round) {
        // 120 characters give at most 90 bytes, or 11 whole elements.
        std::string text(std::uniform_int_distribution<int>(0, 120)(random), 'A');
        for (char& c : text)
            c = characters[std::uniform_int_distribution<std::size_t>(0, characters.size() - 1)(random)];
        // Now and then a NUL, which ends the text where a group would begin.
        if (!text.empty() && round % 4 == 0)
            text[std::uniform_int_distribution<std::size_t>(0, text.size() - 1)(random)] = '\0';
        // Every fifth round allows 3 elements. A fourth needs 43 valid characters, so longer texts
        // go over this limit.
        const std::uint32_t maxElements = round % 5 == 0 ? 3 : NM2VSettings::kMaxTableElements;
        // The generator is passed by reference, so the two calls cut the same text at different
        // places.
        ExpectSameAsWhole<OffsetTable>(text, random, maxElements);
        ExpectSameAsWhole<PtsTable>(text, random, maxElements);
    }
}

TEST(TableTextDecoder, DecodesAnEncodedTableAndAppendsToWhatTheTableHeld) {
    OffsetTable table;
    for (std::int64_t v : {1ll, -2ll, 0x0123456789ABCDEFll}) EXPECT_EQ(table.Append(v), ErrorCode::None);
    const auto text = NM2VSettings::EncodeTable(table);
    ASSERT_TRUE(text);
    TableTextDecoder<std::int64_t> decoder;
    decoder.Feed(*text);
    OffsetTable target;
    EXPECT_EQ(target.Append(7), ErrorCode::None);
    ASSERT_TRUE(decoder.Finish(target));
    ASSERT_EQ(target.Length(), 4u);
    EXPECT_EQ(target[0], 7);
    EXPECT_EQ(target[1], 1);
    EXPECT_EQ(target[2], -2);
    EXPECT_EQ(target[3], 0x0123456789ABCDEFll);
}

// What the import does with a table it only compares (the seek table) and
// with one that holds more than the file allows.
TEST(TableTextDecoder, CountsAndHashesWithoutKeepingAndStopsPastItsLimit) {
    OffsetTable table;
    for (std::int64_t v = 0; v < 50; ++v) EXPECT_EQ(table.Append(v * v - 7), ErrorCode::None);
    const auto text = NM2VSettings::EncodeTable(table);
    ASSERT_TRUE(text);
    TableTextDecoder<std::int64_t> kept, counted(NM2VSettings::kMaxTableElements, false);
    ASSERT_TRUE(kept.Feed(*text));
    ASSERT_TRUE(counted.Feed(*text));
    OffsetTable keptTable, countedTable;
    ASSERT_TRUE(kept.Finish(keptTable));
    ASSERT_TRUE(counted.Finish(countedTable));
    EXPECT_TRUE(keptTable == table);
    EXPECT_TRUE(countedTable.Empty());
    EXPECT_EQ(counted.Digest(), NM2VSettings::DigestOf(table));
    EXPECT_EQ(kept.Digest(), counted.Digest());
    OffsetTable other;
    EXPECT_EQ(other.CopyFrom(table), ErrorCode::None);
    other[49] += 1;
    EXPECT_NE(NM2VSettings::DigestOf(other), counted.Digest());

    for (std::uint32_t limit : {49u, 1u}) {
        SCOPED_TRACE(limit);
        TableTextDecoder<std::int64_t> bounded(limit);
        // Fed in small pieces, it says stop at the piece that completes one
        // element too many (the last one's last byte only comes at Finish).
        bool going = true;
        std::size_t fed = 0;
        for (; going && fed < text->size(); fed += 7) going = bounded.Feed(std::string_view(*text).substr(fed, 7));
        EXPECT_EQ(going, limit == 49u);
        if (limit == 1u) {
            EXPECT_LT(fed, text->size() / 2);
        }
        OffsetTable none;
        EXPECT_FALSE(bounded.Finish(none));
        EXPECT_TRUE(bounded.OverLimit());
        EXPECT_TRUE(none.Empty());
    }
    TableTextDecoder<std::int64_t> exact(50);
    EXPECT_TRUE(exact.Feed(*text));
    EXPECT_FALSE(exact.OverLimit());
}

}  // namespace
