// Reads one section of a settings document in a single pass over the text,
// without building a tree.  The document's first node is its root, whatever
// its kind: an XML declaration, comment, processing instruction or document
// type in front of the root element leaves no element to enter.  The section
// is the root's first child element with the section's name (exact case, no
// namespace); each field is the section's first child element of that name,
// and its text is every text and CDATA piece inside it, concatenated.
//
// External entities, DTDs and entity expansion are impossible: a document
// type declaration can only stand in front of the root, which refuses the
// document before it is parsed.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace NM2VSettings {

// Largest document accepted, in bytes of UTF-8 (just under 2 GiB of text):
// room for three tables of 64 million elements each.
constexpr std::size_t kMaxDocumentBytes = (std::size_t(1) << 31) - 1;
// Element nesting allowed; the settings document is three levels deep.
constexpr std::size_t kMaxElementDepth = 256;

class CSettingsXmlReader {
public:
    CSettingsXmlReader(std::string section, std::vector<std::string> fieldNames);

    // Parses text (UTF-8, well-formed XML, not empty, at most
    // kMaxDocumentBytes) and selects the root.  False when the text is
    // refused or does not parse, or a field's sink stopped it.
    bool LoadText(std::string_view text);
    // Enters the section; false (and nothing entered) for any other name or
    // when the root holds no such child element.
    bool EnterChild(std::string_view name);
    // The text of the entered section's field called name, or defaultText
    // when nothing is entered, the name is empty or no such field was found.
    // The view lives as long as the reader and its next LoadText.
    std::string_view ReadChildText(std::string_view name, std::string_view defaultText) const;
    // Whether the entered section has a field called name (streamed or not).
    bool HasChild(std::string_view name) const;

    // The text of the field called name goes, piece by piece as it is read,
    // to sink instead of being kept (ReadChildText then gives the default).
    // Pieces of a document that is then refused were passed on all the same.
    // A sink that returns false stops the parse: the text is refused.
    void StreamField(std::string_view name, std::function<bool(std::string_view)> sink);

    static double ParseNumber(std::string_view text);

private:
    struct Field {
        std::string name;
        bool found = false;
        std::string text;
        std::function<bool(std::string_view)> sink;
    };
    friend struct ParseState;

    void Reset();

    std::string section_;
    std::vector<Field> fields_;
    bool loaded_ = false;
    bool sectionFound_ = false;
    bool entered_ = false;
};

}  // namespace NM2VSettings
