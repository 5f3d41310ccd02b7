// IQETm2vIndexInspect: a read-only view of the open file's index for tools.
// Every member takes the object lock; without an indexer the index is empty.
#include <algorithm>
#include <string>

#include "indexer/CIndexer.h"
#include "platform/File.h"
#include "reader/BstrText.h"
#include "reader/Cm2vFile3.h"
#include "reader/GuardedMember.h"

namespace QETReader {

// The source is only reported while an indexer exists: an opening that fails in the delivery chain
// destroys the indexer but leaves indexSource_ as OpenFileLocked set it, so the field alone would
// still name an index.
HRESULT Cm2vFile3::get_IndexSource(LONG* pSource) {
    ObjectLock lock(objectLock_);
    if (!pSource) return E_POINTER;
    *pSource = indexer_ ? indexSource_ : QET_INDEX_NONE;
    return S_OK;
}

// Does not ask the indexer. During an opening the settings import or the probe writes this value
// first, and the time of the complete index's first entry then replaces it, so a call before that
// can see the earlier value.
HRESULT Cm2vFile3::get_TimeBase(DOUBLE* pTimeBase) {
    ObjectLock lock(objectLock_);
    if (!pTimeBase) return E_POINTER;
    *pTimeBase = state_.timeBase;
    return S_OK;
}

HRESULT Cm2vFile3::get_EntryCount(LONG* pCount) {
    ObjectLock lock(objectLock_);
    if (!pCount) return E_POINTER;
    *pCount = indexer_ ? indexer_->WithIndex([](double, const auto&, const auto& pts, const auto& offsets) {
        // An entry needs both a time and an offset, so the shorter table decides: 10 times with 9
        // offsets count as 9, the same bound GetEntry applies.
        return static_cast<LONG>(std::min(pts.Length(), offsets.Length()));
    })
                       : 0;
    return S_OK;
}

HRESULT Cm2vFile3::GetEntry(LONG index, LONGLONG* pOffset, DOUBLE* pPts) {
    ObjectLock lock(objectLock_);
    if (!pOffset || !pPts) return E_POINTER;
    if (!indexer_ || index < 0) return E_INVALIDARG;
    return indexer_->WithIndex([&](double, const auto&, const auto& pts, const auto& offsets) {
        // Negative numbers were refused above; without that, -1 would become 4294967295 here. On a
        // refused index both outputs stay untouched.
        const auto i = static_cast<std::uint32_t>(index);
        if (i >= pts.Length() || i >= offsets.Length()) return E_INVALIDARG;
        *pOffset = offsets[i];
        *pPts = pts[i];
        return S_OK;
    });
}

HRESULT Cm2vFile3::get_SeekTableLength(LONG* pLength) {
    ObjectLock lock(objectLock_);
    if (!pLength) return E_POINTER;
    *pLength = indexer_ ? indexer_->WithIndex([](double, const auto& seek, const auto&, const auto&) {
        return static_cast<LONG>(seek.Length());
    })
                        : 0;
    return S_OK;
}

HRESULT Cm2vFile3::GetSeekTableEntry(LONG slot, LONGLONG* pEntry) {
    ObjectLock lock(objectLock_);
    if (!pEntry) return E_POINTER;
    if (!indexer_ || slot < 0) return E_INVALIDARG;
    // The lookup and its bounds test run inside one WithIndex call, so the length tested belongs
    // to the table that is then read.
    return indexer_->WithIndex([&](double, const auto& seek, const auto&, const auto&) {
        const auto i = static_cast<std::uint32_t>(slot);
        if (i >= seek.Length()) return E_INVALIDARG;
        *pEntry = seek[i];
        return S_OK;
    });
}

using QETReader::TextToBstr;

// Starts from the answer "shared, no builder, no stall", which also stands when there is no
// indexer; the switch changes only what the other states add.
HRESULT Cm2vFile3::get_Sharing(LONG* pState, LONG* pBuilderPid, LONG* pStalledMs) {
    return GuardedMember(*this, [&]() -> HRESULT {
        ObjectLock lock(objectLock_);
        if (!pState || !pBuilderPid || !pStalledMs) return E_POINTER;
        *pState = QET_SHARE_SHARED;
        *pBuilderPid = 0;
        *pStalledMs = 0;
        if (!indexer_) return S_OK;
        const NM2VIndexer::Sharing sharing = indexer_->GetSharing();
        switch (sharing.state) {
            case NM2VIndexer::ShareState::Shared:
                break;
            // The stall is capped before it is narrowed to LONG: 3000000000 ms is reported as
            // 2147483647 rather than as a negative number.
            case NM2VIndexer::ShareState::WaitingForBuilder:
                *pState = QET_SHARE_WAITING;
                *pBuilderPid = static_cast<LONG>(sharing.builderPid);
                *pStalledMs = static_cast<LONG>(std::min<long long>(sharing.stalledMs, 0x7FFFFFFF));
                break;
            // A private index names a builder but has no stall time, so that output stays 0.
            case NM2VIndexer::ShareState::Private:
                *pState = QET_SHARE_PRIVATE;
                *pBuilderPid = static_cast<LONG>(sharing.builderPid);
                break;
        }
        return S_OK;
    });
}

// Gives text only in the private state; with no indexer, or in another state, the reason is the
// empty string and the call can still succeed.
HRESULT Cm2vFile3::get_SharingReason(BSTR* pReason) {
    return GuardedMember(*this, [&]() -> HRESULT {
        ObjectLock lock(objectLock_);
        if (!pReason) return E_POINTER;
        if (!indexer_) return TextToBstr({}, pReason);
        const NM2VIndexer::Sharing sharing = indexer_->GetSharing();
        return TextToBstr(sharing.state == NM2VIndexer::ShareState::Private ? sharing.reason : std::string(), pReason);
    });
}

// Needs no indexer: the text belongs to the latest opening, which clears it at its start and fills
// it when the settings document is refused, so it can still be read after the index was scanned
// instead.
HRESULT Cm2vFile3::get_SettingsRefusal(BSTR* pReason) {
    return GuardedMember(*this, [&]() -> HRESULT {
        ObjectLock lock(objectLock_);
        if (!pReason) return E_POINTER;
        return TextToBstr(settingsRefusal_, pReason);
    });
}

}  // namespace QETReader
