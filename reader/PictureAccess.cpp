// IQETm2vPictureAccess: pictures by number.  Every member takes the object
// lock; without an open file there are no numbers.
#include "delivery/FramePump.h"
#include "indexer/CIndexer.h"
#include "reader/Cm2vFile3.h"
#include "reader/GuardedMember.h"

HRESULT Cm2vFile3::get_PictureCount(LONGLONG* pCount) {
    ObjectLock lock(objectLock_);
    if (!pCount) return E_POINTER;
    *pCount = -1;
    if (!indexer_) return S_OK;
    std::int64_t number = 0, count = 0, first = -1;
    indexer_->WithIndex([&](double, const auto&, const auto&, const auto& offsets) {
        if (offsets.Length() > 0) first = offsets[0];
        return 0;
    });
    if (first >= 0 && indexer_->EntryPictureNumber(first, &number, &count)) *pCount = count;
    return S_OK;
}

HRESULT Cm2vFile3::GetEntryPictureNumber(LONG index, LONGLONG* pNumber) {
    ObjectLock lock(objectLock_);
    if (!pNumber) return E_POINTER;
    if (!indexer_ || index < 0) return E_INVALIDARG;
    std::int64_t offset = -1;
    indexer_->WithIndex([&](double, const auto&, const auto&, const auto& offsets) {
        if (static_cast<std::uint32_t>(index) < offsets.Length()) offset = offsets[static_cast<std::uint32_t>(index)];
        return 0;
    });
    if (offset < 0) return E_INVALIDARG;
    std::int64_t number = -1, count = 0;
    *pNumber = indexer_->EntryPictureNumber(offset, &number, &count) ? number : -1;
    return S_OK;
}

HRESULT Cm2vFile3::GetNextPicture(LONGLONG* pNumber, DOUBLE* pStart) {
    return GuardedMember(*this, [&]() -> HRESULT {
        ObjectLock lock(objectLock_);
        if (!pNumber || !pStart) return E_POINTER;
        *pNumber = -1;
        *pStart = 0.0;
        ReportError(RenewAfterFork());
        if (!pump_ || !state_.opened) return S_FALSE;
        double start = 0.0;
        bool known = false;
        if (const HRESULT hr = ReportDeliveryFailure(pump_->NextPictureStart(&start, &known)); FAILED(hr)) return hr;
        if (!known) return S_FALSE;
        *pNumber = pump_->NextPictureNumber();
        *pStart = start;
        return S_OK;
    });
}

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
