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

    QETDelivery::EntryAnswer EntryFor(double t, QETDelivery::EntrySide side) override {
        ++entryQuestions;
        QETDelivery::EntryAnswer answer = Around();
        if (!Covered(t)) return answer;
        std::size_t chosen = 0;
        if (side == QETDelivery::EntrySide::Before) {
            for (std::size_t i = 0; i < entries.size() && entries[i].pts - entries[0].pts < t; ++i) chosen = i;
        } else {
            chosen = entries.size() - 1;
            for (std::size_t i = 0; i < entries.size(); ++i)
                if (entries[i].pts - entries[0].pts >= t) {
                    chosen = i;
                    break;
                }
        }
        answer.entry = Entry(chosen);
        return answer;
    }

    QETDelivery::EntryAnswer EntryAt(std::int64_t i) override {
        ++entryQuestions;
        QETDelivery::EntryAnswer answer = Around();
        if (i >= 0 && i < static_cast<std::int64_t>(entries.size())) answer.entry = Entry(static_cast<std::size_t>(i));
        return answer;
    }

    QETDelivery::EntryAnswer EntryOfPicture(std::int64_t n) override {
        ++entryQuestions;
        QETDelivery::EntryAnswer answer = Around();
        if (!HasNumbers() || n < 0 || n >= numbers.back()) return answer;
        std::size_t chosen = 0;
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (numbers[i] <= n) chosen = i;
        answer.entry = Entry(chosen);
        return answer;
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

    QETDelivery::IndexEntry Entry(std::size_t i) const {
        QETDelivery::IndexEntry entry;
        entry.offset = entries[i].offset;
        entry.pts = entries[i].pts;
        entry.position = static_cast<std::int64_t>(i);
        if (HasNumbers()) entry.pictureNumber = numbers[i];
        return entry;
    }

    QETDelivery::EntryAnswer Around() const {
        QETDelivery::EntryAnswer answer;
        if (!entries.empty()) answer.last = Entry(entries.size() - 1);
        if (HasNumbers()) answer.pictureCount = numbers.back();
        return answer;
    }
};

}  // namespace fakes
