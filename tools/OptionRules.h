// What an option's value may be, once for the parse, the error line and the
// help: a whole number within bounds, a count, a time, one of a few words.
// A rule's `needs` follows the option's name in the error line ("--columns
// needs a whole number from 1 to 100"); its `range` is what the help's
// "{range}" stands for ("1 to 100").
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qetcli {

template <class T>
struct ValueRule {
    std::function<bool(const std::string& text, T* value)> parse;
    std::string needs;
    std::string range;
};

// A whole number from low to high ("5", "5.0"): "needs a whole number[ of
// UNIT] from LOW to HIGH[ (NOTE)]".
ValueRule<int> WholeNumber(int low, int high, const std::string& unit = {}, const std::string& note = {});

// A whole number from 0 (frames, pictures): "needs NOUN".
ValueRule<std::int64_t> Count(const std::string& noun);

// Any finite number of milliseconds, negative ones too: "needs a time in ms".
ValueRule<double> Milliseconds();

// A number of seconds of at least least: "needs a number of seconds, at least LEAST".
ValueRule<double> Seconds(double least);

// A container's stream id, 1..max, decimal or 0x hex.
ValueRule<int> StreamId(int max);

// One of the words: "is A, B or C".
ValueRule<std::string> OneOf(std::vector<std::string> words);

// "a, b or c"
std::string ListText(const std::vector<std::string>& words, const std::string& last = " or ");

}  // namespace qetcli
