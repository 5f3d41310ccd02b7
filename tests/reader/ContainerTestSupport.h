// Opening containers through a reader: parameters, the container inspection
// interface, and the containers and extracted streams of tests/support.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/reader/DeliveryTestSupport.h"
#include "tests/support/MuxedStreams.h"
#include "tests/support/TestStreams.h"

namespace container_test {

using qet_test::Muxed;
using qet_test::MuxRecipe;

inline HRESULT SetParam(const ComPtr<Im2vFile3>& reader, const std::u16string& name, VARIANT value) {
    BSTR n = SysAllocStringLen(name.data(), static_cast<UINT>(name.size()));
    const HRESULT hr = reader->SetAdditionalParam(n, value);
    SysFreeString(n);
    return hr;
}

inline HRESULT SetTextParam(const ComPtr<Im2vFile3>& reader, const std::u16string& name, const std::string& text) {
    const std::u16string wide(text.begin(), text.end());
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    const HRESULT hr = SetParam(reader, name, v);
    VariantClear(&v);
    return hr;
}

inline HRESULT SetIntParam(const ComPtr<Im2vFile3>& reader, const std::u16string& name, LONG number) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = number;
    return SetParam(reader, name, v);
}

// A reader opened on path in the pulldown mode (empty: not set), serving
// `stream` (0: not set); null with a test failure when it does not open.
inline ComPtr<Im2vFile3> OpenReader(const std::string& path, const std::string& pulldown = {}, LONG stream = 0) {
    auto reader = reader_test::NewReader();
    if (!pulldown.empty()) {
        EXPECT_EQ(SetTextParam(reader, u"Pulldown", pulldown), S_OK);
    }
    if (stream != 0) {
        EXPECT_EQ(SetIntParam(reader, u"VideoStream", stream), S_OK);
    }
    const HRESULT hr = delivery_test::Open(reader, path);
    EXPECT_EQ(hr, S_OK) << path;
    return hr == S_OK ? reader : nullptr;
}

inline ComPtr<IQETm2vContainerInspect> ContainerOf(const ComPtr<Im2vFile3>& reader) {
    ComPtr<IQETm2vContainerInspect> inspect;
    EXPECT_EQ(reader->QueryInterface(IID_IQETm2vContainerInspect, inspect.put_void()), S_OK);
    return inspect;
}

inline std::string Text(BSTR text) {
    std::string out;
    for (UINT i = 0; text && i < SysStringLen(text); ++i) out += static_cast<char>(text[i]);
    return out;
}

}  // namespace container_test
