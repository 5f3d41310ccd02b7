// The shell around a member body that can throw: no exception leaves an
// interface member.  bad_alloc reports the memory error, anything else the
// unexpected code, both through ReportError.
#pragma once

#include <new>

#include "platform/ErrorCode.h"
#include "reader/Cm2vFile3.h"

namespace QETReader {

template <class Body>
HRESULT GuardedMember(Cm2vFile3& reader, Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return reader.ReportError(QETPlatform::ErrorCode::Memory);
    } catch (...) {
        return reader.ReportError(QETPlatform::ErrorCode::Unexpected);
    }
}

}  // namespace QETReader
