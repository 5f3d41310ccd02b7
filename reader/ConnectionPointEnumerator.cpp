/*
 * Walks a fixed list of connection points for a COM host, handing out a counted reference to each
 * point it passes. Create builds the object around a list it is given; Next and Skip move one
 * shared position towards the end, Reset takes it back to the start, and Clone builds a second
 * enumerator from a copy of the list at the same position.
 */
#include "reader/ConnectionPointEnumerator.h"

#include <new>
#include <utility>

#include "reader/GuardedPlainMember.h"

namespace QETReader {

CConnectionPointEnumerator::CConnectionPointEnumerator(std::vector<ComPtr<IConnectionPoint>> points, ULONG position)
    : points_(std::move(points)), position_(position) {}

HRESULT CConnectionPointEnumerator::Create(std::vector<ComPtr<IConnectionPoint>> points, ULONG position,
                                           IEnumConnectionPoints** ppEnum) {
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    try {
        *ppEnum = new CConnectionPointEnumerator(std::move(points), position);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CConnectionPointEnumerator::Next(ULONG cConnections, IConnectionPoint** ppCP, ULONG* pcFetched) {
    if (!ppCP) return E_POINTER;
    if (cConnections > 1 && !pcFetched) return E_POINTER;
    ULONG fetched = 0;
    while (fetched < cConnections && position_ < points_.size()) {
        ComPtr<IConnectionPoint> copy = points_[position_++];
        // Detach gives the copy's reference to the caller, who must release it; points_ keeps its
        // own.
        ppCP[fetched++] = copy.Detach();
    }
    if (pcFetched) *pcFetched = fetched;
    return fetched == cConnections ? S_OK : S_FALSE;
}

HRESULT CConnectionPointEnumerator::Skip(ULONG cConnections) {
    // Comparing with what is left, instead of adding first, keeps a huge count from wrapping
    // position_: with 3 points at position 1, Skip(5) finds 2 left, stops at 3 and returns
    // S_FALSE.
    const ULONG left = static_cast<ULONG>(points_.size()) - position_;
    if (cConnections > left) {
        position_ = static_cast<ULONG>(points_.size());
        return S_FALSE;
    }
    position_ += cConnections;
    return S_OK;
}

HRESULT CConnectionPointEnumerator::Reset() {
    position_ = 0;
    return S_OK;
}

// The copy of the list is made before Create runs.
HRESULT CConnectionPointEnumerator::Clone(IEnumConnectionPoints** ppEnum) {
    return GuardedPlainMember([&] { return Create(points_, position_, ppEnum); });
}

}  // namespace QETReader
