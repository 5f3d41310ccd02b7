// ProgID <-> CLSID through the registration hive, as the registry answers them:
// CLSID\{clsid}\ProgID and <ProgID>\CLSID, each the key's unnamed value.
#include <cstring>

#include "platform/RegistryHive.h"

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID) {
    if (!lplpszProgID) return E_INVALIDARG;
    *lplpszProgID = nullptr;
    // Value returns a pointer, so the hive stays in scope until the text has been converted.
    QETPlatform::RegistryHive hive;
    if (FAILED(QETPlatform::RegistryHive::OpenForRead(qethive::DefaultHivePath(), &hive))) return REGDB_E_READREGDB;
    const std::string* progId = hive.Value("CLSID\\" + qethive::GuidText(clsid) + "\\ProgID", "");
    // A key whose unnamed value is empty is answered like a class that is not registered.
    if (!progId || progId->empty()) return REGDB_E_CLASSNOTREG;
    const std::u16string wide = qethive::Utf8ToUtf16(*progId);
    // The extra unit holds the terminating NUL, which the copy below includes. The caller owns the
    // block and frees it with CoTaskMemFree.
    auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(OLECHAR)));
    if (!out) return E_OUTOFMEMORY;
    std::memcpy(out, wide.c_str(), (wide.size() + 1) * sizeof(OLECHAR));
    *lplpszProgID = out;
    return S_OK;
}

HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* lpclsid) {
    if (!lpszProgID || !lpclsid) return E_INVALIDARG;
    const std::string progId = qethive::Utf16ToUtf8(lpszProgID);
    // A ProgID must name a single top-level key; with a backslash, "A\B" would look up
    // "A\B\CLSID", a deeper key.
    if (!qethive::ValidKeyPath(progId) || progId.find('\\') != std::string::npos) return CO_E_CLASSSTRING;
    QETPlatform::RegistryHive hive;
    if (FAILED(QETPlatform::RegistryHive::OpenForRead(qethive::DefaultHivePath(), &hive))) return REGDB_E_READREGDB;
    const std::string* text = hive.Value(progId + "\\CLSID", "");
    CLSID id{};
    // Parsed into a local, so the caller's CLSID is untouched on failure. A missing key and
    // malformed text give the same error.
    if (!text || !qethive::ParseGuid(*text, &id)) return CO_E_CLASSSTRING;
    *lpclsid = id;
    return S_OK;
}
