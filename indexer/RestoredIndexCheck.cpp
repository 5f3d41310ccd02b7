#include "indexer/RestoredIndexCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <random>
#include <vector>

#include "indexer/FileScanner.h"
#include "indexer/FinalizeIndex.h"
#include "syntax/DisplayClock.h"

namespace NM2VIndexer {

namespace {

// Times beyond this (about 31 years) are no stream's; ticks of them still fit
// the clock's integer arithmetic.
constexpr double kMaxTimeMs = 1e12;
// The document writes the duration with six decimals.
constexpr double kDurationSlackMs = 1e-3;
// Bytes read at a time, and read at most to find where an entry begins.
constexpr std::uint32_t kWindowStep = 1u << 18;
constexpr std::uint32_t kEntryProbeStep = 4096;
constexpr std::uint64_t kEntryProbeReach = 65536;

// format holds one %llu: the entry's number.
std::string Say(const char* format, std::uint64_t entry) {
    char text[160];
    std::snprintf(text, sizeof text, format, static_cast<unsigned long long>(entry));
    return text;
}

// A scan's clock (ScanState::TimeOfTicks) and its way back from times.
struct Clock {
    double originMs = 0.0;
    std::int64_t originTicks = 0;
    long long num = 25;
    long long den = 1;

    static Clock Of(const ScanState& s) { return {s.originMs, s.originTicks, s.rateNum, s.rateDen}; }
    double TimeOf(std::int64_t ticks) const { return originMs + QETSyntax::TicksToMs(ticks - originTicks, num, den); }
    std::int64_t TicksOf(double ms) const {
        return originTicks +
               std::llround((ms - originMs) * static_cast<double>(num) / (250.0 * static_cast<double>(den)));
    }
};

// A span of `pictures` lasting `ticks` is what the mode gives pictures:
// coded, a frame each; honoured (and film, whose spans last 5 a picture or
// are honoured), two to six fields a frame.
bool FitsMode(QETSyntax::PulldownMode mode, std::int64_t ticks, std::int64_t pictures) {
    constexpr std::int64_t kFrame = QETSyntax::kTicksPerFrame;
    if (pictures <= 0) return false;
    if (mode == QETSyntax::PulldownMode::Coded) return ticks == kFrame * pictures;
    return ticks >= kFrame * pictures && ticks <= 3 * kFrame * pictures;
}

class Check {
public:
    Check(QETPlatform::File& file, std::uint64_t size, QETSyntax::PulldownMode mode,
          const QETDemux::VideoSelection& selection, const RestoredIndex& index)
        : file_(file),
          size_(size),
          mode_(mode),
          selection_(selection),
          pts_(index.pts),
          offsets_(index.offsets),
          numbers_(index.numbers),
          duration_(index.duration),
          n_(index.pts.Length()),
          buffer_(kWindowStep) {}

    std::string Run(CheckedIndex* out);

private:
    std::string Tables() const;
    // The head's scan gives the file's clock; the index's times must lie on it.
    std::string ReadClock();
    // Spans first..last read from the file, from entry `from` on (from the
    // file's first byte with fromStart) to where the entry after last + 1
    // begins, or the end of the file.
    std::string Window(std::uint32_t from, bool fromStart, std::uint32_t first, std::uint32_t last);
    std::string Entries();
    bool EntryBegins(std::uint64_t offset);
    bool Scan(std::uint64_t from, std::uint64_t to, bool fromStart, CPieceScanner& scanner);
    // A scanner of the index's mode and stream that starts at `from`: the
    // file's start, or an entry's offset.
    void Prepare(CPieceScanner& scanner, std::uint64_t from, bool fromStart);

    std::int64_t TicksAt(std::uint32_t i) const { return clock_.TicksOf(pts_[i]); }
    // Span j: from entry j's time to the next one's, the last to the end.
    std::int64_t SpanTicks(std::uint32_t j) const { return (j + 1 < n_ ? TicksAt(j + 1) : endTicks_) - TicksAt(j); }
    std::int64_t SpanPictures(std::uint32_t j) const { return (*numbers_)[j + 1] - (*numbers_)[j]; }

    QETPlatform::File& file_;
    const std::uint64_t size_;
    const QETSyntax::PulldownMode mode_;
    const QETDemux::VideoSelection selection_;
    const PtsTable& pts_;
    const OffsetTable& offsets_;
    const PictureNumberTable* numbers_;
    const double duration_;
    const std::uint32_t n_;
    std::vector<std::uint8_t> buffer_;
    // The head's scan: the file's clock and frame rate.
    CPieceScanner head_;
    struct Clock clock_;
    std::int64_t endTicks_ = 0;
};

std::string Check::Tables() const {
    if (n_ == 0) return "the index has no entries";
    if (offsets_.Length() != n_) return "the document holds a different number of offsets and times";
    if (numbers_ && numbers_->Length() != n_ + 1u) return "the picture numbers do not match the entries";
    if (numbers_ && (*numbers_)[0] != 0) return "the first entry's picture number is not 0";
    if (!std::isfinite(duration_) || duration_ < 0 || duration_ > kMaxTimeMs) return "the duration is not a time";
    for (std::uint32_t i = 0; i < n_; ++i) {
        if (!std::isfinite(pts_[i]) || std::fabs(pts_[i]) > kMaxTimeMs)
            return Say(std::isnan(pts_[i]) ? "entry %llu's time is not a number" : "entry %llu's time is out of range",
                       i);
        if (i > 0 && offsets_[i] <= offsets_[i - 1]) return Say("offsets do not increase at entry %llu", i);
    }
    if (numbers_) {
        for (std::uint32_t i = 1; i <= n_; ++i)
            if ((*numbers_)[i] <= (*numbers_)[i - 1]) return Say("picture numbers do not increase at entry %llu", i);
    }
    if (offsets_[0] < 0 || static_cast<std::uint64_t>(offsets_[n_ - 1]) >= size_) return "offsets lie outside the file";
    return {};
}

void Check::Prepare(CPieceScanner& scanner, std::uint64_t from, bool fromStart) {
    scanner.SetPulldown(mode_);
    scanner.SetContainer(selection_);
    if (!fromStart) scanner.StartAtEntry(from, head_.State());
}

bool Check::Scan(std::uint64_t from, std::uint64_t to, bool fromStart, CPieceScanner& scanner) {
    Prepare(scanner, from, fromStart);
    const RangeScan read = ScanRange(file_, from, to - from, buffer_.data(), kWindowStep, scanner);
    return !read.readError && read.bytes == to - from && scanner.Finish();
}

std::string Check::ReadClock() {
    const std::uint64_t headEnd = n_ > 2 ? static_cast<std::uint64_t>(offsets_[2]) : size_;
    if (!Scan(0, headEnd, true, head_)) return "the file cannot be read";
    if (!head_.State().frameRateValid) return "the file's frame rate cannot be told from its head";
    clock_ = Clock::Of(head_.State());
    for (std::uint32_t i = 0; i < n_; ++i) {
        const std::int64_t ticks = TicksAt(i);
        if (clock_.TimeOf(ticks) != pts_[i]) return Say("entry %llu's time is off the file's clock", i);
        if (i > 0 && ticks <= TicksAt(i - 1)) return Say("times do not increase at entry %llu", i);
    }
    const double end = pts_[0] + duration_;
    endTicks_ = clock_.TicksOf(end);
    if (std::fabs(clock_.TimeOf(endTicks_) - end) > kDurationSlackMs) return "the duration ends off the file's clock";
    if (endTicks_ <= TicksAt(n_ - 1)) return "the duration ends before the last entry's pictures";
    return {};
}

std::string Check::Window(std::uint32_t from, bool fromStart, std::uint32_t first, std::uint32_t last) {
    const bool toEnd = last + 2 >= n_;
    if (toEnd) last = n_ - 1;
    const std::uint64_t begin = fromStart ? 0 : static_cast<std::uint64_t>(offsets_[from]);
    const std::uint64_t end = toEnd ? size_ : static_cast<std::uint64_t>(offsets_[last + 2]);
    // From the start, the range is the head's, scanned already.
    CPieceScanner local;
    CPieceScanner& scan = fromStart ? head_ : local;
    if (!fromStart && !Scan(begin, end, false, local)) return "the file cannot be read";

    // The file's entries in the range are the index's, no more, no fewer.
    const OffsetTable& found = scan.Offsets();
    const std::uint32_t expected = (toEnd ? n_ : last + 2) - from;
    for (std::uint32_t j = 0; j < expected; ++j) {
        if (j >= found.Length() || found[j] > offsets_[from + j])
            return Say("no entry of the file at the offset of entry %llu", from + j);
        if (found[j] < offsets_[from + j]) return Say("an entry of the file is missing before entry %llu", from + j);
    }
    if (found.Length() > expected) return Say("an entry of the file is missing after entry %llu", from + expected - 1);

    const struct Clock scanClock = fromStart ? clock_ : Clock::Of(scan.State());
    const PtsTable& times = scan.Pts();
    const PictureNumberTable& pictures = scan.PictureNumbers();
    if (fromStart && times[0] != pts_[0]) return Say("entry %llu's time differs from the file's", 0);
    for (std::uint32_t k = first; k <= last; ++k) {
        const std::uint32_t j = k - from;
        const std::int64_t ticks = (j + 1 < found.Length() ? scanClock.TicksOf(times[j + 1]) : scan.State().endTicks) -
                                   scanClock.TicksOf(times[j]);
        if (ticks != SpanTicks(k))
            return k + 1 < n_ ? Say("entry %llu's time differs from the file's", k + 1)
                              : std::string("the duration differs from the file's");
        if (numbers_ && pictures.Length() == found.Length() + 1u && pictures[j + 1] - pictures[j] != SpanPictures(k))
            return Say("the picture count after entry %llu differs from the file's", k);
    }
    return {};
}

bool Check::EntryBegins(std::uint64_t offset) {
    CPieceScanner scanner;
    Prepare(scanner, offset, false);
    std::uint64_t at = offset;
    const std::uint64_t reach = std::min(size_, offset + kEntryProbeReach);
    while (at < reach) {
        const RangeScan read = ScanRange(file_, at, std::min<std::uint64_t>(kEntryProbeStep, reach - at),
                                         buffer_.data(), kWindowStep, scanner);
        if (read.readError || read.bytes == 0) return false;
        at += read.bytes;
        std::uint64_t first = 0;
        if (scanner.FirstEntryOffset(&first)) return first == offset;
    }
    // The end of the file settles what was held back.
    std::uint64_t first = 0;
    return at == size_ && scanner.Finish() && scanner.FirstEntryOffset(&first) && first == offset;
}

std::string Check::Entries() {
    const std::uint32_t dense = std::min(n_, kCheckedEntryBound);
    std::vector<std::uint32_t> entries;
    for (std::uint32_t i = 0; i < dense; ++i) entries.push_back(i);
    if (n_ > dense) {
        const std::uint64_t rest = n_ - dense;
        const std::uint64_t samples = std::min<std::uint64_t>(rest, kCheckedEntryBound);
        for (std::uint64_t k = 1; k <= samples; ++k)
            entries.push_back(static_cast<std::uint32_t>(dense - 1 + (rest * k + samples - 1) / samples));
    }
    for (std::uint32_t i : entries)
        if (!EntryBegins(static_cast<std::uint64_t>(offsets_[i])))
            return Say("no entry of the file at the offset of entry %llu", i);
    return {};
}

std::string Check::Run(CheckedIndex* out) {
    if (std::string why = Tables(); !why.empty()) return why;
    if (std::string why = ReadClock(); !why.empty()) return why;
    // The head (the first entry's time from the file's start) and the tail
    // (the last spans, the duration and the picture count).
    if (std::string why = Window(0, true, 0, 0); !why.empty()) return why;
    if (n_ >= 3)
        if (std::string why = Window(n_ - 3, false, n_ - 2, n_ - 1); !why.empty()) return why;

    // The spans between: those that do not fit the mode, then a random pick.
    std::vector<std::uint32_t> spans;
    if (n_ >= 4) {
        const std::uint32_t inner = n_ - 3;  // spans 1 .. n - 3
        if (numbers_) {
            std::vector<std::uint32_t> odd;
            for (std::uint32_t j = 1; j <= inner; ++j)
                if (!FitsMode(mode_, SpanTicks(j), SpanPictures(j))) odd.push_back(j);
            const std::size_t take = std::min<std::size_t>(odd.size(), kIrregularSpansRead);
            for (std::size_t k = 0; k < take; ++k) spans.push_back(odd[k * odd.size() / take]);
        }
        const std::uint32_t picks = std::min(inner, kSampledSpans);
        std::mt19937_64 random(std::random_device{}());
        for (std::uint32_t k = 0; k < picks; ++k) {
            // One span from each of `picks` equal strata.
            const std::uint64_t lo = 1 + std::uint64_t(inner) * k / picks;
            const std::uint64_t hi = std::uint64_t(inner) * (k + 1) / picks;
            spans.push_back(static_cast<std::uint32_t>(std::uniform_int_distribution<std::uint64_t>(lo, hi)(random)));
        }
    }
    for (std::uint32_t j : spans)
        if (std::string why = Window(j - 1, false, j, j); !why.empty()) return why;
    if (std::string why = Entries(); !why.empty()) return why;

    const double end = std::max(clock_.TimeOf(endTicks_), pts_[n_ - 1]);
    if (!BuildSeekTable(out->seek, pts_, end)) throw std::bad_alloc();
    out->duration = end - pts_[0];
    return {};
}

}  // namespace

std::string CheckRestoredIndex(QETPlatform::File& file, std::uint64_t size, QETSyntax::PulldownMode mode,
                               const QETDemux::VideoSelection& selection, const RestoredIndex& index,
                               CheckedIndex* out) {
    Check check(file, size, mode, selection, index);
    return check.Run(out);
}

}  // namespace NM2VIndexer
