/*
 * Checks the text that CSettingsXmlWriter builds, the escaping of character data and the decimal
 * form of numbers. Each writer operation runs on a writer that already holds a mark, so the test
 * sees exactly what was appended. FormatNumber is compared with printf in the C locale, first
 * under the default locale and then with a German one in force for the process.
 */
#include <gtest/gtest.h>
#include <locale.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "ProcessLocale.h"
#include "settings/CSettingsXmlWriter.h"
#include "settings/ClassicNumber.h"

using NM2VSettings::CSettingsXmlWriter;
using NM2VSettings::EscapeText;
using NM2VSettings::FormatNumber;

namespace {

// For comparing and printing only: each code unit outside ASCII becomes one '?', so a surrogate
// pair gives two.
std::string Narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// printf's "%lf" in the C locale, the reference the number form must equal.
std::string PrintfClassic(double v) {
    // Created once and kept for the life of the process, since the function is called for every
    // number.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    // uselocale changes the calling thread only. The previous locale is put back before returning,
    // so the German test stays in force around this call.
    const locale_t old = uselocale(c);
    // DBL_MAX needs 309 digits, and sign, dot and six decimals bring it to 317 characters, which
    // fits.
    std::vector<char> buffer(512);
    std::snprintf(buffer.data(), buffer.size(), "%lf", v);
    uselocale(old);
    return buffer.data();
}

// Collects values where six decimals are hard to get right: ties and near ties, carries such as
// 9.9999995, a tiny negative that rounds to "-0.000000", numbers of over 300 digits, infinities
// and NaNs of both signs.
const std::vector<double>& NumberCases() {
    static const std::vector<double> cases = {0.0,
                                              -0.0,
                                              1234.5,
                                              -80.0,
                                              80.0,
                                              120040.0,
                                              1e20,
                                              -1e20,
                                              1e300,
                                              DBL_MAX,
                                              -DBL_MAX,
                                              DBL_MIN,
                                              std::numeric_limits<double>::denorm_min(),
                                              0.0078125 /* exact tie at 6 decimals */,
                                              0.0000005,
                                              0.0000015,
                                              0.0000025,
                                              1.0000005,
                                              2.5e-7,
                                              9.9999995,
                                              999999.9999995,
                                              1.0 / 3.0,
                                              2.0 / 3.0,
                                              33.366666666666667,
                                              40.04,
                                              123456789.123456789,
                                              4503599627370496.5,
                                              9007199254740993.0,
                                              0.1,
                                              0.7,
                                              -0.0000004,
                                              std::numeric_limits<double>::infinity(),
                                              -std::numeric_limits<double>::infinity(),
                                              std::numeric_limits<double>::quiet_NaN(),
                                              -std::numeric_limits<double>::quiet_NaN()};
    return cases;
}

}  // namespace

TEST(SettingsXmlWriter, OperationsAppendExactlyTheirText) {
    struct Case {
        const char* what;
        // A plain function pointer is enough, because the lambdas capture nothing.
        void (*write)(CSettingsXmlWriter&);
        const char* expected;
    };
    // The smallest int is written as -2147483647 - 1, since 2147483648 by itself does not fit an
    // int. An empty value gives the short form <VideoFilePath/>, while OpenTag followed by
    // CloseTag keeps both tags.
    const Case cases[] = {
        {"empty element", [](CSettingsXmlWriter& w) { w.WriteElement(u"VideoFilePath", u""); }, "<VideoFilePath/>"},
        {"element", [](CSettingsXmlWriter& w) { w.WriteElement(u"A", u"x y"); }, "<A>x y</A>"},
        {"int element", [](CSettingsXmlWriter& w) { w.WriteIntElement(u"VideoFileType", 25, 10, u"", u""); },
         "<VideoFileType>25</VideoFileType>"},
        {"negative int", [](CSettingsXmlWriter& w) { w.WriteIntElement(u"I", -2147483647 - 1, 10, u"", u""); },
         "<I>-2147483648</I>"},
        {"zero int with affixes", [](CSettingsXmlWriter& w) { w.WriteIntElement(u"I", 0, 10, u"[", u"]"); },
         "<I>[0]</I>"},
        {"number element", [](CSettingsXmlWriter& w) { w.WriteNumberElement(u"Duration", 120040.0); },
         "<Duration>120040.000000</Duration>"},
        {"huge number", [](CSettingsXmlWriter& w) { w.WriteNumberElement(u"Duration", 1e20); },
         "<Duration>100000000000000000000.000000</Duration>"},
        {"tags",
         [](CSettingsXmlWriter& w) {
             w.OpenTag(u"A");
             w.CloseTag(u"A");
         },
         "<A></A>"},
        {"empty cdata", [](CSettingsXmlWriter& w) { w.AppendCData(""); }, "<![CDATA[]]>"},
        {"cdata", [](CSettingsXmlWriter& w) { w.AppendCData("AAAA\r\nAA=="); }, "<![CDATA[AAAA\r\nAA==]]>"},
        {"raw and number",
         [](CSettingsXmlWriter& w) {
             // Append takes markup as it is, without escaping, and does not ask for a closing tag.
             w.Append(u"<x>");
             w.AppendNumber(-80.0);
         },
         "<x>-80.000000"},
    };
    for (const auto& c : cases) {
        CSettingsXmlWriter w;
        // The mark would be lost or displaced if an operation replaced the text instead of adding
        // to it.
        w.Append(u"|");
        c.write(w);
        EXPECT_EQ(Narrow(w.Text()), std::string("|") + c.expected) << c.what;
    }
}

TEST(SettingsXmlWriter, EscapeText) {
    // Input is taken as plain text, so "&lt;" is escaped again to "&amp;lt;" and reads back as the
    // same four characters. Characters outside ASCII pass unchanged.
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"C:\\a&b'<c>.m2v", u"C:\\a&amp;b&apos;&lt;c&gt;.m2v"},
        {u"&lt;", u"&amp;lt;"},
        {u"\"q\"", u"&quot;q&quot;"},
        {u"", u""},
        {u"plain \u00e9\u4e2d \U0001F600", u"plain \u00e9\u4e2d \U0001F600"},
        {u"&&<<>>", u"&amp;&amp;&lt;&lt;&gt;&gt;"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(EscapeText(in), out) << Narrow(in);
}

TEST(SettingsXmlWriter, NumbersMatchPrintfInTheClassicLocale) {
    // Comparing texts also works for NaN, which is not equal to itself as a number.
    for (double v : NumberCases()) EXPECT_EQ(FormatNumber(v), PrintfClassic(v)) << PrintfClassic(v);
    // These fixed texts hold even if the printf reference were set up wrongly.
    EXPECT_EQ(FormatNumber(1234.5), "1234.500000");
    EXPECT_EQ(FormatNumber(0.0), "0.000000");
    EXPECT_EQ(FormatNumber(-80.0), "-80.000000");
}

TEST(SettingsXmlWriter, NumbersKeepTheDotUnderACommaLocale) {
    // The German locale must be in force for the rest of the test, so the object lives to its end.
    // Where it cannot be set, the test skips.
    qet_settings_test::GermanProcessLocale german;
    if (!german.Active()) GTEST_SKIP() << german.Reason();
    char local[64];
    std::snprintf(local, sizeof local, "%lf", 1234.5);
    // Proves that plain printf really writes a comma now; without that, the checks below would
    // pass under any locale.
    ASSERT_STREQ(local, "1234,500000") << "the process locale is not in force";
    for (double v : NumberCases()) EXPECT_EQ(FormatNumber(v), PrintfClassic(v));
    CSettingsXmlWriter w;
    // Goes through the writer as well, so the whole path to the document keeps the dot.
    w.WriteNumberElement(u"Duration", 1234.5);
    EXPECT_EQ(Narrow(w.Text()), "<Duration>1234.500000</Duration>");
}
