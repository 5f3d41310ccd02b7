// Owned BSTRs made from the UTF-8 text Python hands us, and back.
#pragma once

#include <string>

#include "QETm2vFile3.h"
#include "QETm2vFile3/TextForms.h"

namespace qetpy {

class Bstr {
public:
    Bstr() = default;
    explicit Bstr(const std::string& utf8) {
        const std::u16string wide = qettext::Utf8ToUtf16(utf8);
        b_ = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    }
    ~Bstr() { SysFreeString(b_); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;

    BSTR get() const { return b_; }
    BSTR* put() {
        SysFreeString(b_);
        b_ = nullptr;
        return &b_;
    }

private:
    BSTR b_ = nullptr;
};

inline std::string Utf8(BSTR b) { return b ? qettext::Utf16ToUtf8(std::u16string(b, SysStringLen(b))) : std::string(); }

}  // namespace qetpy
