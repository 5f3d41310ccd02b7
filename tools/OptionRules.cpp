/*
 * Builds the rules that option values are checked against. Each factory returns a ValueRule that
 * joins a parse function with the texts for the error line and the help, so limits such as low,
 * high, least and max are given once and cannot drift apart from their wording. The parse
 * functions return false for unfit text and leave the message to the caller.
 */
#include "tools/OptionRules.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "tools/NumberArgs.h"

namespace qetcli {

namespace {

// Counts stay exact in a double below this.
constexpr double kCountLimit = 9.0e15;

// "0.001", "2.5", "10": as short as the number allows.
std::string ShortNumber(double v) {
    // Six significant digits is what %g gives, enough for short limits; 1234567 would come out as
    // 1.23457e+06.
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

}  // namespace

std::string ListText(const std::vector<std::string>& words, const std::string& last) {
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // The last separator goes only before the final word: a, b, c give "a, b or c", two words
        // "a or b", and a single word stands alone.
        if (i > 0) text += i + 1 == words.size() ? last : ", ";
        text += words[i];
    }
    return text;
}

ValueRule<int> WholeNumber(int low, int high, const std::string& unit, const std::string& note) {
    const std::string range = std::to_string(low) + " to " + std::to_string(high);
    // The bounds are captured by value because the rule is used after this call has returned.
    return {[low, high](const std::string& text, int* value) { return qetm2v::ParseWhole(text, low, high, value); },
            "needs a whole number" + (unit.empty() ? "" : " of " + unit) + " from " + range +
                (note.empty() ? "" : " (" + note + ")"),
            range};
}

ValueRule<std::int64_t> Count(const std::string& noun) {
    return {[](const std::string& text, std::int64_t* value) {
                double v = 0;
                // The number is read as a double, so "25.0" passes and "2.5" fails against its
                // floor. The limit is checked before the cast, since converting a double that does
                // not fit into an int64 is undefined.
                if (!qetm2v::ParseNumber(text, &v) || v < 0 || v != std::floor(v) || v >= kCountLimit) return false;
                *value = static_cast<std::int64_t>(v);
                return true;
            },
            "needs " + noun, "0 and up"};
}

ValueRule<double> Milliseconds() {
    return {[](const std::string& text, double* value) { return qetm2v::ParseNumber(text, value); },
            "needs a time in ms", "any time in ms"};
}

ValueRule<double> Seconds(double least) {
    return {
        [least](const std::string& text, double* value) { return qetm2v::ParseNumber(text, value) && *value >= least; },
        "needs a number of seconds, at least " + ShortNumber(least), "at least " + ShortNumber(least)};
}

ValueRule<int> StreamId(int max) {
    return {[max](const std::string& text, int* value) {
                // strtol would accept a sign, and it would read empty text as 0 without complaint.
                if (text.empty() || text[0] == '-' || text[0] == '+') return false;
                char* end = nullptr;
                errno = 0;
                // Base 0 lets the prefix choose the base: 0xE0 and 224 name the same stream. errno
                // is cleared above because strtol sets it on overflow but does not reset it on
                // success.
                const long v = std::strtol(text.c_str(), &end, 0);
                // *end rejects trailing characters such as "224x". The range is checked while v is
                // still a long, so the cast to int loses nothing.
                if (errno == ERANGE || *end != '\0' || v < 1 || v > max) return false;
                *value = static_cast<int>(v);
                return true;
            },
            "needs a stream id, 1.." + std::to_string(max) + " (decimal or 0x hex)", "1.." + std::to_string(max)};
}

ValueRule<std::string> OneOf(std::vector<std::string> words) {
    // The text has to be made before words is moved into the lambda below.
    const std::string list = ListText(words);
    return {[words = std::move(words)](const std::string& text, std::string* value) {
                if (std::find(words.begin(), words.end(), text) == words.end()) return false;
                *value = text;
                return true;
            },
            "is " + list, list};
}

}  // namespace qetcli
