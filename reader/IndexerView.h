// The frame pump's view of the reader's index: forwards to the reader's
// current indexer, and answers "none" while it has none (before an opening,
// after a failed one).
#pragma once

#include <memory>

#include "delivery/IndexView.h"

namespace NM2VIndexer {
class CIndexer;
}

namespace QETReader {

class CIndexerView final : public QETDelivery::IIndexView {
public:
    // indexer: the reader's own, which outlives this view.
    explicit CIndexerView(const std::unique_ptr<NM2VIndexer::CIndexer>& indexer) : indexer_(indexer) {}

    bool IsComplete() override;
    QETDelivery::EntryAnswer EntryFor(double t, QETDelivery::EntrySide side) override;
    QETDelivery::EntryAnswer EntryAt(std::int64_t position) override;
    QETDelivery::EntryAnswer EntryOfPicture(std::int64_t n) override;
    bool Spans(QETDelivery::EntrySpanTable* out) override;

private:
    const std::unique_ptr<NM2VIndexer::CIndexer>& indexer_;
};

}  // namespace QETReader
