#include "reader/IndexerView.h"

#include "indexer/CIndexer.h"

bool CIndexerView::IsComplete() { return indexer_ && indexer_->IsComplete(); }

std::int64_t CIndexerView::EntryBefore(double t, double* pts) {
    return indexer_ ? indexer_->FindEntryBefore(t, pts) : -1;
}

std::int64_t CIndexerView::EntryAtOrAfter(double t, double* pts) {
    return indexer_ ? indexer_->FindEntryAtOrAfter(t, pts) : -1;
}

bool CIndexerView::Bounds(QETDelivery::EntryBounds* out) {
    if (!indexer_) return false;
    return indexer_->WithIndex([&](double, const auto&, const auto& pts, const auto& offsets) {
        const std::uint32_t n = pts.Length() < offsets.Length() ? pts.Length() : offsets.Length();
        if (n == 0) return false;
        out->firstOffset = offsets[0];
        out->lastOffset = offsets[n - 1];
        out->lastPts = pts[n - 1];
        return true;
    });
}

std::int64_t CIndexerView::EntryPosition(std::int64_t offset) {
    if (!indexer_) return -1;
    return indexer_->WithIndex([&](double, const auto&, const auto&, const auto& offsets) -> std::int64_t {
        std::uint32_t lo = 0, hi = offsets.Length();
        while (lo < hi) {
            const std::uint32_t mid = lo + (hi - lo) / 2;
            if (offsets[mid] < offset)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo < offsets.Length() && offsets[lo] == offset ? lo : -1;
    });
}

std::int64_t CIndexerView::EntryAt(std::int64_t i, double* pts) {
    if (!indexer_ || i < 0) return -1;
    return indexer_->WithIndex([&](double, const auto&, const auto& ptsTable, const auto& offsets) -> std::int64_t {
        if (i >= ptsTable.Length() || i >= offsets.Length()) return -1;
        *pts = ptsTable[static_cast<std::uint32_t>(i)];
        return offsets[static_cast<std::uint32_t>(i)];
    });
}

bool CIndexerView::EntryPictureNumber(std::int64_t offset, std::int64_t* number, std::int64_t* count) {
    return indexer_ && indexer_->EntryPictureNumber(offset, number, count);
}

std::int64_t CIndexerView::EntryOfPicture(std::int64_t n, double* pts, std::int64_t* entryNumber) {
    return indexer_ ? indexer_->FindEntryOfPicture(n, pts, entryNumber) : -1;
}

bool CIndexerView::Spans(QETDelivery::EntrySpanTable* out) {
    out->ms.clear();
    out->pictures.clear();
    if (!indexer_) return false;
    NM2VIndexer::PictureNumberTable numbers;
    indexer_->CopyPictureNumbers(numbers);
    return indexer_->WithIndex([&](double duration, const auto&, const auto& pts, const auto&) {
        const std::uint32_t n = pts.Length();
        if (n == 0 || numbers.Length() != n + 1) return false;
        const double end = pts[0] + duration;
        for (std::uint32_t i = 0; i < n; ++i) {
            out->ms.push_back((i + 1 < n ? pts[i + 1] : end) - pts[i]);
            out->pictures.push_back(numbers[i + 1] - numbers[i]);
        }
        return true;
    });
}
