// Whole numbers handed in by hosts as VARIANTs of any integer type.
#pragma once

#include <cstdint>
#include <optional>

#include "QETm2vFile3/ComBase.h"

namespace QETPlatform {

// The value of a VARIANT of an integer type (signed or unsigned, 1 to 8
// bytes, by value); nothing for any other type, by-reference ones included,
// and for an unsigned value beyond the signed 64-bit range.
inline std::optional<std::int64_t> VariantInteger(const VARIANT& v) {
    switch (v.vt) {
        case VT_I1:
            return static_cast<std::int64_t>(static_cast<signed char>(v.cVal));
        case VT_UI1:
            return static_cast<std::int64_t>(v.bVal);
        case VT_I2:
            return static_cast<std::int64_t>(v.iVal);
        case VT_UI2:
            return static_cast<std::int64_t>(v.uiVal);
        case VT_I4:
            return static_cast<std::int64_t>(v.lVal);
        case VT_UI4:
            return static_cast<std::int64_t>(v.ulVal);
        case VT_INT:
            return static_cast<std::int64_t>(v.intVal);
        case VT_UINT:
            return static_cast<std::int64_t>(v.uintVal);
        case VT_I8:
            return static_cast<std::int64_t>(v.llVal);
        case VT_UI8:
            if (v.ullVal > static_cast<ULONGLONG>(INT64_MAX)) return std::nullopt;
            return static_cast<std::int64_t>(v.ullVal);
        default:
            return std::nullopt;
    }
}

}  // namespace QETPlatform
