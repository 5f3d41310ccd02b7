/*
 * Writes the seven stream counts as one line of name and number pairs and reads such a line back.
 * One table of names and member pointers drives both directions: the writer follows its order,
 * while the reader takes the pairs in any order. Reading fills a local record, which reaches the
 * caller only once every name was seen and the counts agree with each other.
 */
#include "settings/StreamFactsText.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <utility>

namespace NM2VSettings {

namespace {

using QETIndex::StreamFacts;

using Count = std::int64_t StreamFacts::*;
// A count added here is written and from then on also demanded by the parser, so a text without it
// no longer parses.
constexpr std::array<std::pair<std::string_view, Count>, 7> kCounts = {{
    {"coded_frames", &StreamFacts::codedFrames},
    {"coded_fields", &StreamFacts::codedFields},
    {"pictures", &StreamFacts::pictures},
    {"repeat_first_field", &StreamFacts::repeatFirstField},
    {"top_field_first", &StreamFacts::topFieldFirst},
    {"progressive_frame", &StreamFacts::progressiveFrame},
    {"in_cadence", &StreamFacts::inCadence},
}};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The next word of text from *at on, or an empty view at the end.
std::string_view NextWord(std::string_view text, std::size_t* at) {
    while (*at < text.size() && IsSpace(text[*at])) ++*at;
    const std::size_t from = *at;
    while (*at < text.size() && !IsSpace(text[*at])) ++*at;
    // At the end of the text, from equals text.size(), for which substr gives an empty view
    // instead of throwing.
    return text.substr(from, *at - from);
}

}  // namespace

std::u16string StreamFactsText(const StreamFacts& facts) {
    std::string text;
    for (const auto& [name, count] : kCounts) {
        if (!text.empty()) text += ' ';
        text += name;
        text += ' ';
        text += std::to_string(facts.*count);
    }
    return std::u16string(text.begin(), text.end());
}

bool ParseStreamFactsText(std::string_view text, StreamFacts* facts) {
    StreamFacts read;
    std::array<bool, kCounts.size()> seen{};
    std::size_t at = 0;
    for (std::string_view name = NextWord(text, &at); !name.empty(); name = NextWord(text, &at)) {
        std::size_t k = 0;
        while (k < kCounts.size() && kCounts[k].first != name) ++k;
        if (k == kCounts.size() || seen[k]) return false;
        const std::string_view value = NextWord(text, &at);
        std::int64_t n = -1;
        // from_chars takes no leading plus sign and reports overflow; comparing end with the end
        // of the word turns down "12x". A name without a value gives an empty word, which fails
        // here too.
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
        if (error != std::errc() || end != value.data() + value.size() || n < 0) return false;
        seen[k] = true;
        read.*kCounts[k].second = n;
    }
    for (bool s : seen)
        if (!s) return false;
    // What a count of pictures gives: no more shown pictures than coded
    // ones, no flag on more pictures than there are.
    if (read.pictures > read.codedFrames + read.codedFields) return false;
    // With 1200 pictures a flag count of 1200 passes and 1201 fails.
    for (std::int64_t n : {read.repeatFirstField, read.topFieldFirst, read.progressiveFrame, read.inCadence})
        if (n > read.pictures) return false;
    *facts = read;
    return true;
}

}  // namespace NM2VSettings
