/*
 * Passes index questions to whatever indexer the reader holds at that moment: indexer_ refers to
 * the reader's own unique_ptr, so one made or destroyed later is noticed without telling the view.
 */
#include "reader/IndexerView.h"

#include "indexer/CIndexer.h"

namespace QETReader {

bool CIndexerView::IsComplete() { return indexer_ && indexer_->IsComplete(); }

QETDelivery::EntryAnswer CIndexerView::EntryFor(double t, QETDelivery::EntrySide side) {
    return indexer_ ? indexer_->EntryFor(t, side) : QETDelivery::EntryAnswer();
}

QETDelivery::EntryAnswer CIndexerView::EntryAt(std::int64_t position) {
    return indexer_ ? indexer_->EntryAt(position) : QETDelivery::EntryAnswer();
}

QETDelivery::EntryAnswer CIndexerView::EntryOfPicture(std::int64_t n) {
    return indexer_ ? indexer_->EntryOfPicture(n) : QETDelivery::EntryAnswer();
}

bool CIndexerView::Spans(QETDelivery::EntrySpanTable* out) {
    if (indexer_) return indexer_->EntrySpans(out);
    // Emptied so that a table the caller uses again does not keep the spans of an earlier index.
    out->ms.clear();
    out->pictures.clear();
    return false;
}

}  // namespace QETReader
