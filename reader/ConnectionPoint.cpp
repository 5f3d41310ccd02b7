/*
 * Keeps the list of sinks a host has connected for one event interface. Advise stores a sink in a
 * place and returns the place's index plus one as the cookie, which Unadvise turns back into the
 * index. Places are emptied rather than erased, so the other cookies stay valid; Size therefore
 * counts empty places too, and a caller walking the list with At must skip null sinks.
 */
#include "reader/ConnectionPoint.h"

#include <new>

namespace QETReader {

CConnectionPoint::CConnectionPoint(REFIID iid, REFIID alternateIid, IConnectionPointContainer* container)
    : iid_(iid), alternateIid_(alternateIid), container_(container) {}

CConnectionPoint::~CConnectionPoint() { Clear(); }

HRESULT CConnectionPoint::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IConnectionPoint) {
        *ppv = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

// The point has no count of its own: a reference to it keeps its container alive.
ULONG CConnectionPoint::AddRef() { return container_->AddRef(); }

ULONG CConnectionPoint::Release() { return container_->Release(); }

HRESULT CConnectionPoint::GetConnectionInterface(IID* pIID) {
    if (!pIID) return E_POINTER;
    *pIID = iid_;
    return S_OK;
}

HRESULT CConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** ppCPC) {
    if (!ppCPC) return E_POINTER;
    container_->AddRef();
    *ppCPC = container_;
    return S_OK;
}

HRESULT CConnectionPoint::Advise(IUnknown* pUnkSink, DWORD* pdwCookie) {
    if (!pdwCookie) return E_POINTER;
    *pdwCookie = 0;
    if (!pUnkSink) return E_POINTER;
    Connection c;
    if (SUCCEEDED(pUnkSink->QueryInterface(iid_, c.sink.put_void())) && c.sink) {
        c.viaAlternate = false;
    } else if (alternateIid_ != GUID_NULL && SUCCEEDED(pUnkSink->QueryInterface(alternateIid_, c.sink.put_void())) &&
               c.sink) {
        // Records which interface the sink answered to, since iid_ is tried first and the
        // alternate only when one was given.
        c.viaAlternate = true;
    } else {
        return CONNECT_E_CANNOTCONNECT;
    }
    std::lock_guard<std::mutex> lock(lock_);
    // The first empty place is reused: with cookies 1, 2 and 3 given out and 2 unadvised, the next
    // sink lands at index 1 and gets cookie 2 again.
    std::size_t i = 0;
    while (i < places_.size() && places_[i].sink) ++i;
    try {
        if (i == places_.size())
            places_.push_back(std::move(c));
        else
            places_[i] = std::move(c);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    *pdwCookie = static_cast<DWORD>(i + 1);  // 0 is never a valid cookie
    return S_OK;
}

HRESULT CConnectionPoint::Unadvise(DWORD dwCookie) {
    ComPtr<IUnknown> released;
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (dwCookie == 0 || dwCookie > places_.size() || !places_[dwCookie - 1].sink) return CONNECT_E_NOCONNECTION;
        released = std::move(places_[dwCookie - 1].sink);
    }
    return S_OK;  // the sink's reference goes outside the list lock
}

HRESULT CConnectionPoint::EnumConnections(IEnumConnections** ppEnum) {
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    return E_NOTIMPL;
}

std::size_t CConnectionPoint::Size() const {
    std::lock_guard<std::mutex> lock(lock_);
    return places_.size();
}

// Returns a copy, so the caller can use the sink with the lock released; an index past the end, as
// after a Clear, gives an empty Connection.
CConnectionPoint::Connection CConnectionPoint::At(std::size_t i) const {
    std::lock_guard<std::mutex> lock(lock_);
    return i < places_.size() ? places_[i] : Connection{};
}

void CConnectionPoint::Clear() {
    // Declared outside the locked block so the sinks are released after lock_ is dropped; lock_ is
    // not recursive, and a sink's Release may call back here.
    std::vector<Connection> released;
    {
        std::lock_guard<std::mutex> lock(lock_);
        released.swap(places_);
    }
}

}  // namespace QETReader
