// A second, deliberately plain implementation of the scanning and
// finalisation rules, used to check the library bit for bit: a byte loop over
// the whole file, then spans, running totals and slots computed as arrays.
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
};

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
    std::uint64_t pictures = 0;  // counted pictures, for the tests' own checks
};

inline double ModelRate(unsigned code) {
    static const double rates[16] = {25.0, 23.976023976023978, 24.0, 25.0, 29.97002997002997, 30.0, 50.0,
                                     59.94005994005994, 60.0, 25.0, 25.0, 25.0, 25.0, 25.0, 25.0, 25.0};
    return rates[code & 15];
}

inline ModelScan ModelScanBytes(const std::uint8_t* b, std::size_t n) {
    ModelScan m;
    std::size_t i = 0;
    while (i < n) {
        const bool startCode = i + 3 < n && b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1;
        if (!startCode) {
            ++i;
            continue;
        }
        const std::uint8_t code = b[i + 3];
        std::size_t resume = i + 1;
        if (code == 0xB3) {
            m.sequencePending = true;
            m.groupPending = false;
            m.sequenceOffset = i;
            if (!m.rateValid && i + 7 < n) {
                const unsigned c = b[i + 7] & 15;
                m.rate = ModelRate(c);
                m.rateValid = c >= 1 && c <= 8;
                m.frameMs = 1000.0 / m.rate;
                resume = i + 8;
            } else if (!m.rateValid) {
                resume = i + 5;
            }
        } else if (code == 0xB8) {
            m.groupPending = m.sequencePending;
        } else if (code == 0x00 && i + 5 < n) {
            const unsigned type = (b[i + 5] >> 3) & 7;
            if (type >= 1 && type <= 4) {
                ++m.pictures;
                m.running += m.frameMs;
                ++m.groupCount;
                if (m.sequencePending && m.groupPending) {
                    if (type == 1) {
                        const std::uint16_t tr = std::uint16_t((b[i + 4] << 2) | (b[i + 5] >> 6));
                        m.entries.push_back({std::int64_t(m.sequenceOffset), tr * m.frameMs + (m.running - m.frameMs),
                                             tr, m.groupCount - 1});
                        m.groupCount = 1;
                    }
                    m.sequencePending = false;
                }
                m.groupPending = false;
            }
        }
        i = resume;
    }
    return m;
}

struct ModelFinal {
    std::vector<double> spans;
    std::vector<double> totals;
    std::vector<std::int64_t> seek;
    double duration = 0.0;
};

// Finalisation from the scan's tables and final counters.
inline ModelFinal ModelFinalize(const std::vector<double>& pts, const std::vector<std::uint16_t>& tr,
                                const std::vector<std::uint64_t>& groupLength, std::uint64_t groupCount,
                                bool rateValid, double rate, double frameMs) {
    ModelFinal f;
    const double F = (rateValid && rate != 0.0) ? 1000.0 / rate : frameMs;
    const std::size_t n = pts.size();
    const double G = double(groupCount);
    for (std::size_t i = 0; i < n; ++i) {
        const bool last = i + 1 == n;
        const double nextPts = last ? G * F + pts[i] : pts[i + 1];
        const double nextTr = last ? 0.0 : double(tr[i + 1]);
        const double pictures = last ? G : double(groupLength[i]);
        double span = nextPts - pts[i];
        span = span > 0 ? span + (nextTr - double(tr[i])) * F : (pictures - double(tr[i])) * F;
        f.spans.push_back(span < F ? F : span);
    }
    double total = 0.0;
    for (double s : f.spans) f.totals.push_back(total = total + s);
    f.duration = total;
    if (n == 0) return f;
    const std::int64_t slots = std::int64_t(f.totals.back() / 500.0) + 1;
    std::size_t i = 0;
    for (std::int64_t j = 0; j < slots; ++j) {
        while (std::int64_t(f.totals[i] / 500.0) < j) ++i;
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
