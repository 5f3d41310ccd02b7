// Enumerates a fixed list of connection points; holds a reference to each.
#pragma once

#include <vector>

#include "QETm2vFile3/ComObject.h"
#include "QETm2vFile3/ComPtr.h"

namespace QETReader {

class CConnectionPointEnumerator final : public ComObject<IEnumConnectionPoints> {
public:
    // Takes points by value and moves them into the new object. position is where the first Next
    // starts; it is not checked, so it must not exceed the list's size.
    static HRESULT Create(std::vector<ComPtr<IConnectionPoint>> points, ULONG position, IEnumConnectionPoints** ppEnum);

    HRESULT STDMETHODCALLTYPE Next(ULONG cConnections, IConnectionPoint** ppCP, ULONG* pcFetched) override;
    HRESULT STDMETHODCALLTYPE Skip(ULONG cConnections) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Clone(IEnumConnectionPoints** ppEnum) override;

private:
    CConnectionPointEnumerator(std::vector<ComPtr<IConnectionPoint>> points, ULONG position);
    // Private, like the constructor, so that outside code can neither place one on the stack nor
    // delete it.
    ~CConnectionPointEnumerator() override = default;

    std::vector<ComPtr<IConnectionPoint>> points_;
    // Index of the next point to hand out; equal to the list's size at the end.
    ULONG position_;
};

}  // namespace QETReader
