/*
 * Appends XML pieces to the end of one UTF-16 string, so the order of the calls is the order of
 * the document. Nesting is not recorded: an opened tag stays open until the caller closes it with
 * the same name. Names and element text go in exactly as given, so text that may hold markup
 * characters has to pass through EscapeText first. Numbers are formatted as ASCII and then widened
 * into the string.
 */
#include "settings/CSettingsXmlWriter.h"

#include <charconv>

#include "settings/ClassicNumber.h"

namespace NM2VSettings {

void CSettingsXmlWriter::AppendAscii(std::string_view text) {
    const std::size_t at = text_.size();
    text_.resize(at + text.size());
    // The cast through unsigned char keeps a byte above 0x7F from being sign-extended: 0xE9
    // becomes U+00E9, not U+FFE9.
    for (std::size_t i = 0; i < text.size(); ++i) text_[at + i] = static_cast<unsigned char>(text[i]);
}

void CSettingsXmlWriter::AppendNumber(double value) { AppendAscii(FormatNumber(value)); }

void CSettingsXmlWriter::OpenTag(std::u16string_view name) {
    text_ += u'<';
    text_.append(name);
    text_ += u'>';
}

void CSettingsXmlWriter::CloseTag(std::u16string_view name) {
    text_.append(u"</");
    text_.append(name);
    text_ += u'>';
}

void CSettingsXmlWriter::WriteElement(std::u16string_view name, std::u16string_view text) {
    if (text.empty()) {
        text_ += u'<';
        text_.append(name);
        text_.append(u"/>");
        return;
    }
    OpenTag(name);
    text_.append(text);
    CloseTag(name);
}

void CSettingsXmlWriter::WriteIntElement(std::u16string_view name, std::int32_t value, std::int32_t radix,
                                         std::u16string_view prefix, std::u16string_view suffix) {
    char digits[40];
    std::to_chars_result result;
    // std::to_chars accepts only bases 2 to 36, so any other radix falls back to decimal. For
    // example, -1 gives "-1" in radix 10 and "ffffffff" in radix 16. The longest result, 32 binary
    // digits, fits the buffer.
    if (radix == 10 || radix < 2 || radix > 36) {
        result = std::to_chars(digits, digits + sizeof digits, value, 10);
    } else {
        // Other radices show the 32-bit pattern without a sign.
        result = std::to_chars(digits, digits + sizeof digits, static_cast<std::uint32_t>(value), radix);
    }
    OpenTag(name);
    text_.append(prefix);
    AppendAscii(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
    text_.append(suffix);
    CloseTag(name);
}

void CSettingsXmlWriter::WriteNumberElement(std::u16string_view name, double value) {
    OpenTag(name);
    AppendNumber(value);
    CloseTag(name);
}

// The text must not contain "]]>", which would end the section early; Base64 has no such
// characters.
void CSettingsXmlWriter::AppendCData(std::string_view text) {
    text_.append(u"<![CDATA[");
    AppendAscii(text);
    text_.append(u"]]>");
}

std::u16string EscapeText(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    // Each input character is looked at once and the output is never rescanned, so "a&<" becomes
    // "a&amp;&lt;".
    for (char16_t c : text) {
        switch (c) {
            case u'&':
                out.append(u"&amp;");
                break;
            case u'<':
                out.append(u"&lt;");
                break;
            case u'>':
                out.append(u"&gt;");
                break;
            case u'"':
                out.append(u"&quot;");
                break;
            case u'\'':
                out.append(u"&apos;");
                break;
            default:
                out += c;
                break;
        }
    }
    return out;
}

}  // namespace NM2VSettings
