// Builds the settings document front to back as one UTF-16 string.  The
// writer keeps no tree: callers emit the pieces in document order and close
// what they open.  Growth failure throws std::bad_alloc; the export catches it
// so that no partial document escapes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace NM2VSettings {

class CSettingsXmlWriter {
public:
    void Reserve(std::size_t characters) { text_.reserve(characters); }

    void Append(std::u16string_view text) { text_.append(text); }
    void AppendNumber(double value);
    void OpenTag(std::u16string_view name);
    void CloseTag(std::u16string_view name);
    // "<name/>" when text is empty.
    void WriteElement(std::u16string_view name, std::u16string_view text);
    void WriteIntElement(std::u16string_view name, std::int32_t value, std::int32_t radix, std::u16string_view prefix,
                         std::u16string_view suffix);
    void WriteNumberElement(std::u16string_view name, double value);
    // Base64 text is ASCII, so widening it byte by byte is exact.
    void AppendCData(std::string_view text);

    // Appends count characters for the caller to fill in; the pointer is
    // valid until the next append.
    char16_t* AppendSpace(std::size_t count) {
        text_.resize(text_.size() + count);
        return text_.data() + text_.size() - count;
    }

    const std::u16string& Text() const noexcept { return text_; }
    std::u16string TakeText() noexcept { return std::move(text_); }

private:
    void AppendAscii(std::string_view text);

    std::u16string text_;
};

// "&" first, so the entities written for the other four are not escaped again.
std::u16string EscapeText(std::u16string_view text);

}  // namespace NM2VSettings
