/*
 * Scans XML text once from front to back, counting attributes per start tag and namespace
 * declarations over the whole text, and stops as soon as either count passes its limit. The scan
 * jumps from one "<" to the next and steps over comments, CDATA sections, processing instructions
 * and end tags, so that their content is not counted. Nothing is allocated, and one template
 * serves both the byte and the UTF-16 form. Text that breaks off inside a construct gives true,
 * because there is nothing left to count.
 */
#include "settings/MarkupLimits.h"

namespace NM2VSettings {

namespace {

constexpr std::size_t npos = std::string_view::npos;

template <class Char>
inline bool IsSpace(Char c) noexcept {
    return c == Char(' ') || c == Char('\t') || c == Char('\r') || c == Char('\n');
}

template <class Char>
inline bool EndsName(Char c) noexcept {
    return IsSpace(c) || c == Char('=') || c == Char('>') || c == Char('/') || c == Char('<') || c == Char('"') ||
           c == Char('\'');
}

// The markup is ASCII, so the patterns compare as ASCII in either text form.
template <class Char>
inline bool StartsWith(std::basic_string_view<Char> text, std::string_view ascii) noexcept {
    if (text.size() < ascii.size()) return false;
    for (std::size_t i = 0; i < ascii.size(); ++i)
        if (text[i] != Char(static_cast<unsigned char>(ascii[i]))) return false;
    return true;
}

// Returns the position of the pattern at or after from, or npos. It looks for the first character
// and compares the rest only where that one matches.
template <class Char>
inline std::size_t Find(std::basic_string_view<Char> text, std::string_view ascii, std::size_t from) noexcept {
    if (ascii.empty()) return from <= text.size() ? from : npos;
    const Char first = Char(static_cast<unsigned char>(ascii[0]));
    for (std::size_t at = text.find(first, from); at != npos; at = text.find(first, at + 1))
        if (StartsWith(text.substr(at), ascii)) return at;
    return npos;
}

template <class Char>
inline bool IsNamespaceDeclaration(std::basic_string_view<Char> name) noexcept {
    // Counts "xmlns" and "xmlns:a" but not "xmlnsa". Index 5 exists when it is read, because the
    // prefix matched and the length is not 5.
    return StartsWith(name, "xmlns") && (name.size() == 5 || name[5] == Char(':'));
}

template <class Char>
bool WithinLimits(std::basic_string_view<Char> xml) noexcept {
    const std::size_t n = xml.size();
    // This count runs over the whole text, while the attribute count starts again at each tag.
    std::size_t namespaces = 0;
    std::size_t p = 0;
    // Skips past the end of a construct; false when it is never closed.
    auto skipPast = [&](std::string_view end, std::size_t from) {
        const std::size_t at = Find(xml, end, from);
        if (at == npos) return false;
        p = at + end.size();
        return true;
    };
    auto skipSpace = [&] {
        while (p < n && IsSpace(xml[p])) ++p;
    };
    while ((p = xml.find(Char('<'), p)) != npos) {
        const std::basic_string_view<Char> rest = xml.substr(p);
        // Comments and CDATA have to be recognised before the general "<!" case below, which would
        // end them at the first ">" inside their content.
        if (StartsWith(rest, "<!--")) {
            // The search starts behind the opening four characters, so the dashes of "<!-->" do
            // not also count as its end.
            if (!skipPast("-->", p + 4)) return true;
            continue;
        }
        if (StartsWith(rest, "<![CDATA[")) {
            if (!skipPast("]]>", p + 9)) return true;
            continue;
        }
        if (StartsWith(rest, "<?")) {
            if (!skipPast("?>", p + 2)) return true;
            continue;
        }
        if (StartsWith(rest, "</") || StartsWith(rest, "<!")) {
            if (!skipPast(">", p + 2)) return true;
            continue;
        }
        // A start tag: its name, then attributes up to ">" outside quotes.
        ++p;
        while (p < n && !EndsName(xml[p])) ++p;
        std::size_t attributes = 0;
        for (;;) {
            skipSpace();
            if (p >= n) return true;
            const Char c = xml[p];
            if (c == Char('>')) {
                ++p;
                break;
            }
            // A "<" inside a tag ends that tag without being consumed, so the outer loop takes it
            // as the start of the next construct.
            if (c == Char('<')) break;
            if (c == Char('/') || c == Char('=')) {
                ++p;
                continue;
            }
            if (c == Char('"') || c == Char('\'')) {
                if (!skipPast(c == Char('"') ? "\"" : "'", p + 1)) return true;
                continue;
            }
            // The cases above have dealt with each character that ends a name, so at least one
            // character is consumed here and the loop moves forward.
            const std::size_t nameStart = p;
            while (p < n && !EndsName(xml[p])) ++p;
            // The count is raised before the test: a tag with exactly kMaxAttributesPerTag
            // attributes passes and the next attribute refuses the text.
            if (++attributes > kMaxAttributesPerTag) return false;
            if (IsNamespaceDeclaration(xml.substr(nameStart, p - nameStart)) &&
                ++namespaces > kMaxNamespaceDeclarations)
                return false;
            skipSpace();
            if (p < n && xml[p] == Char('=')) {
                ++p;
                skipSpace();
                // A quoted value is skipped whole, so the ">" in a="x>y" does not end the tag.
                if (p < n && (xml[p] == Char('"') || xml[p] == Char('\''))) {
                    if (!skipPast(xml[p] == Char('"') ? "\"" : "'", p + 1)) return true;
                }
            }
        }
    }
    return true;
}

}  // namespace

bool WithinMarkupLimits(std::string_view xml) noexcept { return WithinLimits(xml); }
bool WithinMarkupLimits(std::u16string_view xml) noexcept { return WithinLimits(xml); }

}  // namespace NM2VSettings
