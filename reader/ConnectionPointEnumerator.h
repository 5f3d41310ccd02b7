// Enumerates a fixed list of connection points; holds a reference to each.
#pragma once

#include <atomic>
#include <vector>

#include "QETm2vFile3/ComPtr.h"

class CConnectionPointEnumerator final : public IEnumConnectionPoints {
public:
    static HRESULT Create(std::vector<ComPtr<IConnectionPoint>> points, ULONG position, IEnumConnectionPoints** ppEnum);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE Next(ULONG cConnections, IConnectionPoint** ppCP, ULONG* pcFetched) override;
    HRESULT STDMETHODCALLTYPE Skip(ULONG cConnections) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Clone(IEnumConnectionPoints** ppEnum) override;

private:
    CConnectionPointEnumerator(std::vector<ComPtr<IConnectionPoint>> points, ULONG position);
    ~CConnectionPointEnumerator() = default;

    std::atomic<ULONG> refs_{1};
    std::vector<ComPtr<IConnectionPoint>> points_;
    ULONG position_;
};
