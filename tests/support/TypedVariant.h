// A number as a VARIANT of a given integer or floating type, for tables of
// parameter values.
#pragma once

#include "QETm2vFile3/ComBase.h"

namespace qet_test {

inline VARIANT TypedVariant(VARTYPE vt, long long value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    v.llVal = 0;
    switch (vt) {
        case VT_UI1:
            v.bVal = static_cast<BYTE>(value);
            break;
        case VT_I2:
            v.iVal = static_cast<SHORT>(value);
            break;
        case VT_I8:
            v.llVal = value;
            break;
        case VT_R8:
            v.dblVal = static_cast<double>(value);
            break;
        default:
            v.lVal = static_cast<LONG>(value);
            break;
    }
    return v;
}

}  // namespace qet_test
