// Registry text form of identifiers: {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
#include <cstdio>

#include "QETm2vFile3/ComBase.h"

namespace {

constexpr int kTextLength = 38;

int HexValue(OLECHAR c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// Reads digits hex digits from s at *pos into *value.
bool ReadHex(LPCOLESTR s, int* pos, int digits, std::uint64_t* value) {
    std::uint64_t v = 0;
    for (int i = 0; i < digits; ++i) {
        int d = HexValue(s[*pos]);
        if (d < 0) return false;
        v = (v << 4) | static_cast<std::uint64_t>(d);
        ++*pos;
    }
    *value = v;
    return true;
}

bool Expect(LPCOLESTR s, int* pos, OLECHAR c) {
    if (s[*pos] != c) return false;
    ++*pos;
    return true;
}

}  // namespace

HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* lplpsz) {
    if (!lplpsz) return E_INVALIDARG;
    *lplpsz = nullptr;
    char text[kTextLength + 1];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(clsid.Data1), clsid.Data2, clsid.Data3, clsid.Data4[0], clsid.Data4[1],
                  clsid.Data4[2], clsid.Data4[3], clsid.Data4[4], clsid.Data4[5], clsid.Data4[6], clsid.Data4[7]);
    auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((kTextLength + 1) * sizeof(OLECHAR)));
    if (!out) return E_OUTOFMEMORY;
    for (int i = 0; i <= kTextLength; ++i) out[i] = static_cast<OLECHAR>(text[i]);
    *lplpsz = out;
    return S_OK;
}

HRESULT CLSIDFromString(LPCOLESTR lpsz, CLSID* pclsid) {
    if (!pclsid) return E_INVALIDARG;
    if (!lpsz) {
        *pclsid = GUID_NULL;
        return S_OK;
    }
    CLSID id{};
    int pos = 0;
    std::uint64_t v = 0;
    bool ok = Expect(lpsz, &pos, u'{') && ReadHex(lpsz, &pos, 8, &v);
    if (ok) id.Data1 = static_cast<std::uint32_t>(v);
    ok = ok && Expect(lpsz, &pos, u'-') && ReadHex(lpsz, &pos, 4, &v);
    if (ok) id.Data2 = static_cast<std::uint16_t>(v);
    ok = ok && Expect(lpsz, &pos, u'-') && ReadHex(lpsz, &pos, 4, &v);
    if (ok) id.Data3 = static_cast<std::uint16_t>(v);
    ok = ok && Expect(lpsz, &pos, u'-');
    for (int i = 0; ok && i < 8; ++i) {
        if (i == 2) ok = Expect(lpsz, &pos, u'-');
        ok = ok && ReadHex(lpsz, &pos, 2, &v);
        if (ok) id.Data4[i] = static_cast<std::uint8_t>(v);
    }
    ok = ok && Expect(lpsz, &pos, u'}') && lpsz[pos] == 0;
    if (!ok) return CO_E_CLASSSTRING;
    *pclsid = id;
    return S_OK;
}
