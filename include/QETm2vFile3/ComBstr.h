// An owned BSTR: frees its string exactly once.
#pragma once

#include <string_view>
#include <utility>

#include "ComBase.h"

class ComBstr {
public:
    ComBstr() noexcept = default;
    // A new string holding exactly text (NULs included).
    explicit ComBstr(std::u16string_view text) : b_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
    ComBstr(ComBstr&& o) noexcept : b_(std::exchange(o.b_, nullptr)) {}
    ComBstr& operator=(ComBstr&& o) noexcept {
        std::swap(b_, o.b_);
        return *this;
    }
    ComBstr(const ComBstr&) = delete;
    ComBstr& operator=(const ComBstr&) = delete;
    ~ComBstr() { SysFreeString(b_); }

    // Takes over a string the caller owns.
    static ComBstr Attach(BSTR b) noexcept {
        ComBstr r;
        r.b_ = b;
        return r;
    }

    BSTR get() const noexcept { return b_; }
    // Frees the current string and returns the slot for an out parameter.
    BSTR* put() noexcept {
        SysFreeString(std::exchange(b_, nullptr));
        return &b_;
    }
    // Hands the string to the caller, who frees it.
    BSTR Detach() noexcept { return std::exchange(b_, nullptr); }
    // The whole string (NULs included); empty for a null string.
    std::u16string_view View() const noexcept {
        return b_ ? std::u16string_view(b_, SysStringLen(b_)) : std::u16string_view();
    }

private:
    BSTR b_ = nullptr;
};
