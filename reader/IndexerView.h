// The frame pump's view of the reader's index: answers from the reader's
// current indexer, and "none" while it has none (before an opening, after a
// failed one).
#pragma once

#include <memory>

#include "delivery/IndexView.h"

namespace NM2VIndexer {
class CIndexer;
}

class CIndexerView final : public QETDelivery::IIndexView {
public:
    // indexer: the reader's own, which outlives this view.
    explicit CIndexerView(const std::unique_ptr<NM2VIndexer::CIndexer>& indexer) : indexer_(indexer) {}

    bool IsComplete() override;
    std::int64_t EntryBefore(double t, double* pts) override;
    std::int64_t EntryAtOrAfter(double t, double* pts) override;
    bool Bounds(QETDelivery::EntryBounds* out) override;
    std::int64_t EntryPosition(std::int64_t offset) override;
    std::int64_t EntryAt(std::int64_t i, double* pts) override;
    bool EntryPictureNumber(std::int64_t offset, std::int64_t* number, std::int64_t* count) override;
    std::int64_t EntryOfPicture(std::int64_t n, double* pts, std::int64_t* entryNumber) override;
    bool Spans(QETDelivery::EntrySpanTable* out) override;

private:
    const std::unique_ptr<NM2VIndexer::CIndexer>& indexer_;
};
