#include "settings/MarkupLimits.h"

namespace NM2VSettings {

namespace {

constexpr std::size_t npos = std::string_view::npos;

inline bool IsSpace(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

inline bool EndsName(char c) noexcept {
    return IsSpace(c) || c == '=' || c == '>' || c == '/' || c == '<' || c == '"' || c == '\'';
}

inline bool IsNamespaceDeclaration(std::string_view name) noexcept {
    return name.starts_with("xmlns") && (name.size() == 5 || name[5] == ':');
}

}  // namespace

bool WithinMarkupLimits(std::string_view xml) noexcept {
    const std::size_t n = xml.size();
    std::size_t namespaces = 0;
    std::size_t p = 0;
    // Skips past the end of a construct; false when it is never closed.
    auto skipPast = [&](std::string_view end, std::size_t from) {
        const std::size_t at = xml.find(end, from);
        if (at == npos) return false;
        p = at + end.size();
        return true;
    };
    auto skipSpace = [&] {
        while (p < n && IsSpace(xml[p])) ++p;
    };
    while ((p = xml.find('<', p)) != npos) {
        const std::string_view rest = xml.substr(p);
        if (rest.starts_with("<!--")) {
            if (!skipPast("-->", p + 4)) return true;
            continue;
        }
        if (rest.starts_with("<![CDATA[")) {
            if (!skipPast("]]>", p + 9)) return true;
            continue;
        }
        if (rest.starts_with("<?")) {
            if (!skipPast("?>", p + 2)) return true;
            continue;
        }
        if (rest.starts_with("</") || rest.starts_with("<!")) {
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
            const char c = xml[p];
            if (c == '>') {
                ++p;
                break;
            }
            if (c == '<') break;
            if (c == '/' || c == '=') {
                ++p;
                continue;
            }
            if (c == '"' || c == '\'') {
                if (!skipPast(std::string_view(&xml[p], 1), p + 1)) return true;
                continue;
            }
            const std::size_t nameStart = p;
            while (p < n && !EndsName(xml[p])) ++p;
            if (++attributes > kMaxAttributesPerTag) return false;
            if (IsNamespaceDeclaration(xml.substr(nameStart, p - nameStart)) && ++namespaces > kMaxNamespaceDeclarations)
                return false;
            skipSpace();
            if (p < n && xml[p] == '=') {
                ++p;
                skipSpace();
                if (p < n && (xml[p] == '"' || xml[p] == '\'')) {
                    if (!skipPast(std::string_view(&xml[p], 1), p + 1)) return true;
                }
            }
        }
    }
    return true;
}

}  // namespace NM2VSettings
