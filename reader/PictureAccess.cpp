// IQETm2vPictureAccess: pictures by number.  Every member takes the object
// lock; without an open file there are no numbers.
#include "delivery/FramePump.h"
#include "indexer/CIndexer.h"
#include "reader/Cm2vFile3.h"
#include "reader/GuardedMember.h"

namespace QETReader {

// The total comes with the answer for entry 0. It stays -1, still with S_OK, when there is no
// indexer or that entry is not found, so a caller must test the value and not just the result.
HRESULT Cm2vFile3::get_PictureCount(LONGLONG* pCount) {
    ObjectLock lock(objectLock_);
    if (!pCount) return E_POINTER;
    *pCount = -1;
    if (!indexer_) return S_OK;
    if (const QETIndex::EntryAnswer first = indexer_->EntryAt(0); first.entry.Found()) *pCount = first.pictureCount;
    return S_OK;
}

// The index counts index entries, not pictures; the answer is the picture number recorded for that
// entry.
HRESULT Cm2vFile3::GetEntryPictureNumber(LONG index, LONGLONG* pNumber) {
    ObjectLock lock(objectLock_);
    if (!pNumber) return E_POINTER;
    if (!indexer_ || index < 0) return E_INVALIDARG;
    const QETIndex::EntryAnswer answer = indexer_->EntryAt(index);
    if (!answer.entry.Found()) return E_INVALIDARG;
    *pNumber = answer.entry.pictureNumber;
    return S_OK;
}

// S_FALSE means there is no next picture to name, either because nothing is open or because its
// start is not known; the outputs are then -1 and 0.0.
HRESULT Cm2vFile3::GetNextPicture(LONGLONG* pNumber, DOUBLE* pStart) {
    return GuardedMember(*this, [&]() -> HRESULT {
        ObjectLock lock(objectLock_);
        if (!pNumber || !pStart) return E_POINTER;
        *pNumber = -1;
        *pStart = 0.0;
        ReportError(RenewAfterFork());
        if (!pump_ || !state_.opened) return S_FALSE;
        // Filled aside, so that a failure or an unknown start leaves the outputs at the values set
        // above.
        double start = 0.0;
        bool known = false;
        if (const HRESULT hr = ReportDeliveryFailure(pump_->NextPictureStart(&start, &known)); FAILED(hr)) return hr;
        if (!known) return S_FALSE;
        *pNumber = pump_->NextPictureNumber();
        *pStart = start;
        return S_OK;
    });
}

// Two kinds of refusal: a delivery failure returns its own code, while a seek that ran without
// failure but did not move, or a reader with no open file, gives E_INVALIDARG.
HRESULT Cm2vFile3::SeekPicture(LONGLONG number) {
    return GuardedMember(*this, [&]() -> HRESULT {
        ObjectLock lock(objectLock_);
        ReportError(RenewAfterFork());
        if (!pump_ || !state_.opened) return E_INVALIDARG;
        bool moved = false;
        if (const HRESULT hr = ReportDeliveryFailure(pump_->SeekPicture(number, &moved)); FAILED(hr)) return hr;
        return moved ? S_OK : E_INVALIDARG;
    });
}

// Unlike SeekPicture there is no moved flag, so with a file open the result rests on the delivery
// failure alone.
HRESULT Cm2vFile3::SeekPictureAt(DOUBLE time) {
    return GuardedMember(*this, [&]() -> HRESULT {
        ObjectLock lock(objectLock_);
        ReportError(RenewAfterFork());
        if (!pump_ || !state_.opened) return E_INVALIDARG;
        return ReportDeliveryFailure(pump_->SeekPictureAt(time));
    });
}

}  // namespace QETReader
