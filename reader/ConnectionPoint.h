// One outgoing interface of the reader object: the sinks that hosts advised,
// in advise order, in a list whose freed places are reused.  Each place holds
// a reference to its sink until it is unadvised or the point is cleared.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include "QETm2vFile3/ComPtr.h"

namespace QETReader {

class CConnectionPoint final : public IConnectionPoint {
public:
    // iid: the interface the sinks must answer.  alternateIid, when not
    // GUID_NULL, is asked for when a sink does not answer iid.  The point's
    // reference count is the container's.
    CConnectionPoint(REFIID iid, REFIID alternateIid, IConnectionPointContainer* container);
    ~CConnectionPoint();
    CConnectionPoint(const CConnectionPoint&) = delete;
    CConnectionPoint& operator=(const CConnectionPoint&) = delete;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IConnectionPoint
    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* pIID) override;
    HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override;
    HRESULT STDMETHODCALLTYPE Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override;
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD dwCookie) override;
    HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** ppEnum) override;

    // One place of the sink list.  sink is the interface that Advise obtained
    // (iid, or alternateIid when viaAlternate); null for a freed place.
    struct Connection {
        ComPtr<IUnknown> sink;
        bool viaAlternate = false;
    };

    // The number of places, freed ones included, and a copy of place i (empty
    // when i is out of range), so that a sink may unadvise while being called.
    std::size_t Size() const;
    Connection At(std::size_t i) const;

    // Releases every sink.
    void Clear();

private:
    const IID iid_;
    const IID alternateIid_;
    IConnectionPointContainer* const container_;
    mutable std::mutex lock_;  // guards places_ only; never held during a call out
    std::vector<Connection> places_;
};

}  // namespace QETReader
