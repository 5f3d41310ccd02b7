// An index the delivery tests set by hand: entries (offset, presentation
// time), optional picture numbers, and whether it counts as complete.  It
// answers the pump's questions by plain scans, with the reader's rules: a
// time is taken from the first entry's, "before" is strictly before, and
// times at or past lookupEnd (where the real index's seek table ends) have
// no entry.
#pragma once

#include <cstdint>
#include <vector>

#include "delivery/IndexView.h"

namespace fakes {

struct FakeEntry {
    std::int64_t offset;
    double pts;
};

class FakeIndex final : public QETDelivery::IIndexView {
public:
    bool complete = true;
    std::vector<FakeEntry> entries;
    // One per entry plus the stream's picture count; empty: no numbers.
    std::vector<std::int64_t> numbers;
    double duration = 0.0;
    double lookupEnd = 1e300;
    int entryQuestions = 0;  // calls of any member but IsComplete

    bool IsComplete() override { return complete; }

    std::int64_t EntryBefore(double t, double* pts) override {
        ++entryQuestions;
        if (!Covered(t)) return -1;
        std::size_t chosen = 0;
        for (std::size_t i = 0; i < entries.size() && entries[i].pts - entries[0].pts < t; ++i) chosen = i;
        *pts = entries[chosen].pts;
        return entries[chosen].offset;
    }

    std::int64_t EntryAtOrAfter(double t, double* pts) override {
        ++entryQuestions;
        if (!Covered(t)) return -1;
        std::size_t chosen = entries.size() - 1;
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].pts - entries[0].pts >= t) {
                chosen = i;
                break;
            }
        *pts = entries[chosen].pts;
        return entries[chosen].offset;
    }

    bool Bounds(QETDelivery::EntryBounds* out) override {
        ++entryQuestions;
        if (entries.empty()) return false;
        *out = {entries.front().offset, entries.back().offset, entries.back().pts};
        return true;
    }

    std::int64_t EntryPosition(std::int64_t offset) override {
        ++entryQuestions;
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].offset == offset) return static_cast<std::int64_t>(i);
        return -1;
    }

    std::int64_t EntryAt(std::int64_t i, double* pts) override {
        ++entryQuestions;
        if (i < 0 || i >= static_cast<std::int64_t>(entries.size())) return -1;
        *pts = entries[static_cast<std::size_t>(i)].pts;
        return entries[static_cast<std::size_t>(i)].offset;
    }

    bool EntryPictureNumber(std::int64_t offset, std::int64_t* number, std::int64_t* count) override {
        ++entryQuestions;
        if (!HasNumbers()) return false;
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].offset == offset) {
                *number = numbers[i];
                *count = numbers.back();
                return true;
            }
        return false;
    }

    std::int64_t EntryOfPicture(std::int64_t n, double* pts, std::int64_t* entryNumber) override {
        ++entryQuestions;
        if (!HasNumbers() || n < 0 || n >= numbers.back()) return -1;
        std::size_t chosen = 0;
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (numbers[i] <= n) chosen = i;
        *pts = entries[chosen].pts;
        *entryNumber = numbers[chosen];
        return entries[chosen].offset;
    }

    bool Spans(QETDelivery::EntrySpanTable* out) override {
        ++entryQuestions;
        out->ms.clear();
        out->pictures.clear();
        if (!HasNumbers()) return false;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const double end = i + 1 < entries.size() ? entries[i + 1].pts : entries[0].pts + duration;
            out->ms.push_back(end - entries[i].pts);
            out->pictures.push_back(numbers[i + 1] - numbers[i]);
        }
        return true;
    }

private:
    bool Covered(double t) const { return !entries.empty() && t > -500.0 && t < lookupEnd; }
    bool HasNumbers() const { return !entries.empty() && numbers.size() == entries.size() + 1; }
};

}  // namespace fakes
