// A second, deliberately plain implementation of the scanning and
// finalisation rules, used to check the library bit for bit: a byte loop over
// the whole file that lists the shown pictures in a plain vector, then reach
// and slots computed as arrays.
//
// Display order as simulated here: a B-picture is shown when it arrives; an
// I/P/D picture waits until the next I/P/D picture, a sequence end code or
// the end of the file; a field picture right after a first field is its
// second field and lengthens that shown picture.  One picture header lasts
// four ticks, a quarter of a frame each.  At a sequence header whose picture
// size or aspect differs from the one before, the decoder starts afresh: the
// waiting reference picture is never given out, nor are the B-pictures after
// the next I-picture up to the next reference picture when that I's group is
// open.  A picture never given out takes no time and no number.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace qet_indexer_test {

struct ModelEntry {
    std::int64_t offset;
    double pts;
    std::uint16_t temporalReference;
    std::uint64_t groupLength;
    std::int64_t pictureNumber;  // among the pictures given out, from the first entry's first one
};

struct ModelRatio {
    long long num;
    long long den;
};

inline ModelRatio ModelRateRatio(unsigned code) {
    static const ModelRatio ratios[16] = {{25, 1}, {24000, 1001}, {24, 1}, {25, 1}, {30000, 1001}, {30, 1},
                                          {50, 1}, {60000, 1001}, {60, 1}, {25, 1}, {25, 1},       {25, 1},
                                          {25, 1}, {25, 1},       {25, 1}, {25, 1}};
    return ratios[code & 15];
}

inline double ModelRate(unsigned code) {
    static const double rates[16] = {25.0,
                                     23.976023976023978,
                                     24.0,
                                     25.0,
                                     29.97002997002997,
                                     30.0,
                                     50.0,
                                     59.94005994005994,
                                     60.0,
                                     25.0,
                                     25.0,
                                     25.0,
                                     25.0,
                                     25.0,
                                     25.0,
                                     25.0};
    return rates[code & 15];
}

struct ModelScan {
    std::vector<ModelEntry> entries;
    std::uint64_t groupCount = 0;
    bool sequencePending = false;
    bool groupPending = false;
    bool rateValid = false;
    std::uint64_t sequenceOffset = 0;
    double running = 0.0;
    double rate = 25.0;
    double frameMs = 40.0;
    std::uint64_t pictures = 0;  // counted picture headers
    std::int64_t endTicks = 0;   // where the last shown picture ends
    double endMs = 0.0;          // the same as a time
    std::size_t shownPictures = 0;
    std::vector<std::int64_t> pictureNumbers;  // the entries', then the count from the first entry on
};

namespace model_detail {

// Shown pictures by arrival; start -1 while the picture waits.
struct Shown {
    std::int64_t start = -1;
    std::int64_t ticks = 0;
    bool lost = false;        // never given out
    std::int64_t number = 0;  // among the pictures given out
};

struct Timeline {
    std::vector<Shown> shown;
    std::int64_t now = 0;
    long waiting = -1;     // index of the reference picture not yet shown
    long firstField = -1;  // index of a first field whose second is due
    // Time of tick t = segment start time + ticks since the segment start.
    double segmentMs = 0.0;
    std::int64_t segmentTick = 0;
    ModelRatio ratio{25, 1};
    std::int64_t given = 0;  // pictures given out so far

    double Ms(std::int64_t t) const {
        return segmentMs + double((t - segmentTick) * 250 * ratio.den) / double(ratio.num);
    }
    void ShowWaiting() {
        if (waiting < 0) return;
        Shown& w = shown[std::size_t(waiting)];
        w.start = now;
        w.number = given;
        if (!w.lost) ++given;
        now += w.ticks;
        if (firstField == waiting) firstField = -1;
        waiting = -1;
    }
    // Returns the index of the shown picture the coded picture belongs to.
    long Add(bool reference, bool field, bool givenOut) {
        const std::int64_t ticks = givenOut ? 4 : 0;
        if (field && firstField >= 0) {
            const long joined = firstField;
            firstField = -1;
            if (!shown[std::size_t(joined)].lost) {
                shown[std::size_t(joined)].ticks += ticks;
                if (joined != waiting) now += ticks;
            }
            return joined;
        }
        shown.push_back({});
        const long index = long(shown.size()) - 1;
        shown.back().ticks = ticks;
        shown.back().lost = !givenOut;
        if (reference) {
            ShowWaiting();
            waiting = index;
        } else {
            shown.back().start = now;
            shown.back().number = given;
            if (givenOut) ++given;
            now += ticks;
        }
        firstField = field ? index : -1;
        return index;
    }
};

}  // namespace model_detail

inline ModelScan ModelScanBytes(const std::uint8_t* b, std::size_t n) {
    ModelScan m;
    model_detail::Timeline line;

    // The picture header last met, until the next start code says frame or field.
    bool open = false, openReference = false, openEntry = false;
    std::uint16_t openTr = 0;
    // The entry whose intra picture has not been shown yet.
    bool pending = false;
    long pendingPicture = -1;
    ModelEntry pendingEntry{};
    bool closedGroup = false;
    bool openIntra = false;
    // The decoder's restart at a changed sequence header.
    bool haveSize = false;
    std::uint8_t size[4] = {};
    bool restart = false;    // until the next I-picture
    bool skippingB = false;  // B-pictures not given out until the next reference
    std::int64_t firstNumber = 0;

    auto append = [&](ModelEntry e, std::int64_t number) {
        if (m.entries.empty()) firstNumber = number;
        e.pictureNumber = number - firstNumber;
        m.pictureNumbers.push_back(e.pictureNumber);
        m.entries.push_back(e);
    };
    auto settle = [&] {
        if (!pending || line.shown[std::size_t(pendingPicture)].start < 0) return;
        pending = false;
        pendingEntry.pts = line.Ms(line.shown[std::size_t(pendingPicture)].start);
        append(pendingEntry, line.shown[std::size_t(pendingPicture)].number);
    };
    auto commit = [&](bool field) {
        if (!open) return;
        open = false;
        const bool secondField = field && line.firstField >= 0;
        if (!secondField) {
            if (openReference) skippingB = false;
            if (openIntra && restart) {
                restart = false;
                skippingB = !closedGroup;
            }
        }
        const long picture = line.Add(openReference, field, openReference || !skippingB);
        settle();
        if (openEntry) {
            ModelEntry e{std::int64_t(m.sequenceOffset), 0.0, openTr, m.groupCount - 1, 0};
            m.groupCount = 1;
            if (m.entries.empty() && closedGroup) {
                // The leading B-pictures of a closed first group are shown
                // too: the entry starts where they start.
                e.pts = line.Ms(line.now);
                append(e, line.given);
            } else {
                // An entry still waiting here is lost: only one waits at a time.
                pending = true;
                pendingPicture = picture;
                pendingEntry = e;
            }
        }
        settle();
    };

    auto openPicture = [&](unsigned type, std::uint16_t tr) {
        ++m.pictures;
        m.running += m.frameMs;
        ++m.groupCount;
        open = true;
        openReference = type != 3;
        openIntra = type == 1;
        openTr = tr;
        openEntry = m.sequencePending && type == 1;
        m.sequencePending = false;
        m.groupPending = false;
    };
    bool deferred = false;
    unsigned deferredType = 0;
    std::uint16_t deferredTr = 0;

    std::size_t i = 0;
    while (i < n) {
        const bool startCode = i + 3 < n && b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1;
        if (!startCode) {
            ++i;
            continue;
        }
        const std::uint8_t code = b[i + 3];
        std::size_t resume = i + 1;
        // Picture coding extension (B5, id 8).
        const bool coding = code == 0xB5 && i + 7 < n && (b[i + 4] >> 4) == 8;
        if (deferred) {
            // A header type libavcodec rejects: with a coding extension next it
            // decodes the picture as the f_codes say (backward ones unused: I
            // when the forward ones are too, else P; B otherwise); without one
            // only a D-picture counts.
            deferred = false;
            unsigned type = deferredType == 4 ? 4 : 0;
            if (coding) {
                const bool backward = (b[i + 5] & 15) != 15 || (b[i + 6] >> 4) != 15;
                const bool forward = (b[i + 4] & 15) != 15 || (b[i + 5] >> 4) != 15;
                type = backward ? 3 : forward ? 2 : 1;
            }
            if (type != 0) openPicture(type, deferredTr);
        }
        if (open) {
            // picture_structure 1 or 2 is a field.
            const unsigned structure = coding ? (b[i + 6] & 3) : 3;
            commit(structure == 1 || structure == 2);
        }
        if (code == 0xB3) {
            if (i + 7 < n) {
                const std::uint8_t now[4] = {b[i + 4], b[i + 5], b[i + 6], std::uint8_t(b[i + 7] & 0xF0)};
                if (haveSize && std::memcmp(now, size, 4) != 0) {
                    if (line.waiting >= 0) {
                        line.shown[std::size_t(line.waiting)].lost = true;
                        line.shown[std::size_t(line.waiting)].ticks = 0;
                    }
                    restart = true;
                }
                std::memcpy(size, now, 4);
                haveSize = true;
            }
            m.sequencePending = true;
            m.groupPending = false;
            closedGroup = false;
            m.sequenceOffset = i;
            if (!m.rateValid && i + 7 < n) {
                const unsigned c = b[i + 7] & 15;
                line.segmentMs = line.Ms(line.now);
                line.segmentTick = line.now;
                line.ratio = ModelRateRatio(c);
                m.rate = ModelRate(c);
                m.rateValid = c >= 1 && c <= 8;
                m.frameMs = 1000.0 / m.rate;
                resume = i + 8;
            } else if (!m.rateValid) {
                resume = i + 5;
            }
        } else if (code == 0xB8) {
            m.groupPending = m.sequencePending;
            closedGroup = m.sequencePending && i + 7 < n && ((b[i + 7] >> 6) & 1);
        } else if (code == 0xB7) {
            line.ShowWaiting();
            line.firstField = -1;
            settle();
        } else if (code == 0x00 && i + 5 < n) {
            const unsigned type = (b[i + 5] >> 3) & 7;
            const std::uint16_t tr = std::uint16_t((b[i + 4] << 2) | (b[i + 5] >> 6));
            if (type >= 1 && type <= 3) {
                openPicture(type, tr);
            } else {
                deferred = true;
                deferredType = type;
                deferredTr = tr;
            }
        }
        i = resume;
    }
    // End of file: the last picture is a frame; what waits is shown.
    if (deferred && deferredType == 4) openPicture(4, deferredTr);
    commit(false);
    line.ShowWaiting();
    settle();
    m.endTicks = line.now;
    m.endMs = line.Ms(line.now);
    m.shownPictures = line.shown.size();
    if (!m.entries.empty()) m.pictureNumbers.push_back(line.given - firstNumber);
    return m;
}

struct ModelFinal {
    std::vector<double> reach;  // from the first entry's time to the next entry's (the end for the last)
    std::vector<std::int64_t> seek;
    double duration = 0.0;
};

// Finalisation from the entry times and the end of the last shown picture.
inline ModelFinal ModelFinalize(const std::vector<double>& pts, double endMs) {
    ModelFinal f;
    const std::size_t n = pts.size();
    if (n == 0) return f;
    const double end = endMs > pts.back() ? endMs : pts.back();
    for (std::size_t i = 0; i < n; ++i) f.reach.push_back((i + 1 < n ? pts[i + 1] : end) - pts[0]);
    f.duration = end - pts[0];
    // Slot j holds the first entry whose reach covers j x 500 ms.
    std::vector<std::int64_t> covered;
    std::int64_t slots = 0;
    for (double r : f.reach) {
        covered.push_back(r > 0.0 ? std::int64_t(r / 500.0) : 0);
        if (covered.back() + 1 > slots) slots = covered.back() + 1;
    }
    for (std::int64_t j = 0; j < slots; ++j) {
        std::size_t i = 0;
        while (covered[i] < j) ++i;
        f.seek.push_back(std::int64_t(i));
    }
    return f;
}

inline std::uint64_t Bits(double d) {
    std::uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

}  // namespace qet_indexer_test
