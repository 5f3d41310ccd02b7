// The shell around a member body that can throw, for the objects beside the
// reader (enumerator, type information) and the COM plumbing that answers
// with the plain results: bad_alloc gives E_OUTOFMEMORY, anything else
// E_UNEXPECTED, and no error object is made.
#pragma once

#include <new>

#include "QETm2vFile3/ComBase.h"

namespace QETReader {

template <class Body>
HRESULT GuardedPlainMember(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

}  // namespace QETReader
