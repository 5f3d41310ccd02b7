/*
 * Holds ParseNumber to what sscanf reads under the C locale. Each text goes through both and the
 * results must agree bit for bit, first under the process's usual locale and then under a German
 * one, whose decimal comma must change nothing. A few fixed values are checked besides, so the
 * tests do not rest on sscanf alone.
 */
#include <gtest/gtest.h>
#include <locale.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "ProcessLocale.h"
#include "settings/CSettingsXmlReader.h"

using NM2VSettings::CSettingsXmlReader;

namespace {

// sscanf's " %lf" in the C locale: the reference ParseNumber must follow.
double SscanfClassic(const std::string& text) {
    // Made once and kept for the life of the process. uselocale switches just the calling thread,
    // and the old setting is put back before ParseNumber runs, so the parser still meets the
    // process locale.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const locale_t old = uselocale(c);
    double v = 0.0;
    if (std::sscanf(text.c_str(), " %lf", &v) != 1) v = 0.0;
    uselocale(old);
    return v;
}

// Comparing bytes tells -0.0 from 0.0, which == would not. NaNs count as equal whatever their
// bits.
bool SameDouble(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// "\xc2\xa0\x35" is a no-break space, then 5.
const char* const kTexts[] = {
    "1234.5abc",
    "abc",
    "",
    "   ",
    " \t\r\n 80",
    "-1e3",
    "+.5",
    ".",
    "-",
    "1e",
    "1e+",
    "1.5e",
    "1.5e-2x",
    "0x1p3",
    "0x",
    "0x1.8",
    "inf",
    "-Infinity",
    "infinit",
    "nan",
    "NaN(123)",
    "nan(",
    "1,5",
    "12 34",
    "1e400",
    "-1e400",
    "1e-400",
    "0001.50",
    "120040.000000",
    "80.000000",
    "9007199254740993",
    "\xc2\xa0\x35",
    "+-1",
};

void ExpectMatchesSscanf() {
    for (const char* text : kTexts) {
        const double want = SscanfClassic(text);
        const double got = CSettingsXmlReader::ParseNumber(text);
        EXPECT_TRUE(SameDouble(got, want)) << '"' << text << "\" gave " << got << ", sscanf " << want;
    }
}

}  // namespace

TEST(SettingsParseNumber, ReadsAsScanfDoesInTheClassicLocale) {
    ExpectMatchesSscanf();
    EXPECT_EQ(CSettingsXmlReader::ParseNumber("1234.5abc"), 1234.5);
    EXPECT_EQ(CSettingsXmlReader::ParseNumber("abc"), 0.0);
    EXPECT_EQ(CSettingsXmlReader::ParseNumber(""), 0.0);
    EXPECT_EQ(CSettingsXmlReader::ParseNumber("\n  -80.000000  \n"), -80.0);
    EXPECT_EQ(CSettingsXmlReader::ParseNumber("1,5"), 1.0);
    // A view that is not terminated ends where the view ends.
    EXPECT_EQ(CSettingsXmlReader::ParseNumber(std::string_view("12345", 2)), 12.0);
}

TEST(SettingsParseNumber, IgnoresACommaProcessLocale) {
    qet_settings_test::GermanProcessLocale german;
    if (!german.Active()) GTEST_SKIP() << german.Reason();
    double local = 0.0;
    // Proves that the comma is in force for plain sscanf; without this the comparison could pass
    // under an unchanged locale.
    ASSERT_EQ(std::sscanf("1,5", "%lf", &local), 1);
    ASSERT_EQ(local, 1.5) << "the process locale is not in force";
    ExpectMatchesSscanf();
    EXPECT_EQ(CSettingsXmlReader::ParseNumber("1234.5"), 1234.5);
    // Under this locale sscanf has just read 1.5 from the same text; the parser must stop at the
    // comma.
    EXPECT_EQ(CSettingsXmlReader::ParseNumber("1,5"), 1.0);
}
