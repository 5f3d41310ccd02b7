/*
 * Checks the conversion between index tables and Base64 text in both directions. Fixed strings pin
 * the byte layout, so a mistake made alike in encoder and decoder cannot hide behind a round trip.
 * The decoding tests then cover what happens to the target table: whole elements are appended,
 * leftover bytes are dropped, and a failed call leaves the table as it was.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "settings/TableText.h"

using namespace NM2VSettings;
using QETIndex::OffsetTable;
using QETIndex::PtsTable;

namespace {

template <class T>
QETIndex::IndexTable<T> Table(std::initializer_list<T> values) {
    QETIndex::IndexTable<T> t;
    for (T v : values) EXPECT_EQ(t.Append(v), QETPlatform::ErrorCode::None);
    return t;
}

// Compares bytes because == would reject equal NaNs and accept -0.0 for 0.0. The length check
// comes first, so memcmp stays within both tables.
template <class T>
bool SameBits(const QETIndex::IndexTable<T>& a, const QETIndex::IndexTable<T>& b) {
    return a.Length() == b.Length() && std::memcmp(a.Data(), b.Data(), a.Length() * sizeof(T)) == 0;
}

}  // namespace

TEST(TableText, EncodesEightLittleEndianBytesPerElement) {
    EXPECT_EQ(EncodeTable(Table<std::int64_t>({0})), "AAAAAAAAAAA=");
    EXPECT_EQ(EncodeTable(Table<std::int64_t>({0, 100})), "AAAAAAAAAABkAAAAAAAAAA==");
    // The lowest byte comes first: 08 07 06 encodes as CAcG.
    EXPECT_EQ(EncodeTable(Table<std::int64_t>({0x0102030405060708})), "CAcGBQQDAgE=");
    EXPECT_EQ(EncodeTable(Table<double>({80.0})), "AAAAAAAAVEA=");
    EXPECT_EQ(EncodeTable(Table<std::int64_t>({-1})), "//////////8=");
    // An empty table has no text form; the encoder returns an empty optional, not an empty string.
    EXPECT_FALSE(EncodeTable(OffsetTable{}));
    EXPECT_FALSE(EncodeTable(PtsTable{}));
}

TEST(TableText, RoundTripIsBitIdentical) {
    const auto ints = Table<std::int64_t>(
        {0, 1, -1, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(), 188, 690906});
    double payloadNan;
    const std::uint64_t nanBits = 0x7FF4000000000ABCull;
    // Copying the bits sets an exact NaN pattern whose payload must survive the trip.
    std::memcpy(&payloadNan, &nanBits, 8);
    const auto doubles = Table<double>({80.0, -0.0, 0.0, 1234.5, std::numeric_limits<double>::infinity(),
                                        std::numeric_limits<double>::denorm_min(), payloadNan, 1.0 / 3.0});
    const auto intText = EncodeTable(ints);
    const auto doubleText = EncodeTable(doubles);
    ASSERT_TRUE(intText && doubleText);
    OffsetTable ints2;
    PtsTable doubles2;
    ASSERT_TRUE(DecodeTable(*intText, ints2));
    // Runs the UTF-16 input as well; widening each character is enough because Base64 is ASCII.
    ASSERT_TRUE(DecodeTable(std::u16string(doubleText->begin(), doubleText->end()), doubles2));
    EXPECT_TRUE(SameBits(ints, ints2));
    EXPECT_TRUE(SameBits(doubles, doubles2));
}

TEST(TableText, DecodeAppendsAfterExistingElements) {
    auto table = Table<std::int64_t>({7});
    ASSERT_TRUE(DecodeTable(std::string_view("AAAAAAAAAABkAAAAAAAAAA=="), table));
    EXPECT_TRUE(SameBits(table, Table<std::int64_t>({7, 0, 100})));
}

TEST(TableText, DropsTrailingBytesShortOfAnElement) {
    // 8 bytes of 100, then 3 more bytes.
    OffsetTable table;
    // The 16 characters with one padding sign hold 11 bytes, and the third group, AAAB, spans the
    // end of the element and the first leftover byte.
    ASSERT_TRUE(DecodeTable(std::string_view("ZAAAAAAAAAABAgM="), table));
    EXPECT_TRUE(SameBits(table, Table<std::int64_t>({100})));
}

TEST(TableText, FailsWithoutAWholeElementAndChangesNothing) {
    const char* const texts[] = {"", "A", "AB", "====", "AAAAAAA" /* 5 bytes */, "\r\n  "};
    for (const char* text : texts) {
        // The existing 42 reveals a failed decode that clears the table or adds to it.
        auto table = Table<std::int64_t>({42});
        EXPECT_FALSE(DecodeTable(std::string_view(text), table)) << text;
        EXPECT_TRUE(SameBits(table, Table<std::int64_t>({42}))) << text;
    }
}

TEST(TableText, RefusesMoreElementsThanAllowed) {
    const auto text = EncodeTable(Table<std::int64_t>({1, 2, 3}));
    ASSERT_TRUE(text);
    OffsetTable table;
    // Too many elements refuse the whole text; the first two are not kept.
    EXPECT_FALSE(DecodeTable(*text, table, 2));
    EXPECT_EQ(table.Length(), 0u);
    EXPECT_TRUE(DecodeTable(*text, table, 3));
    EXPECT_EQ(table.Length(), 3u);
    // This is 2^26 - 1 elements, so a full table takes 8 bytes less than 512 MiB.
    EXPECT_EQ(kMaxTableElements, 67'108'863u);
}
