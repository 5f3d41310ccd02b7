// Internal error codes of the reader family and the error object that
// reports them to the host.
#pragma once

#include <cstdint>

#include "QETm2vFile3/ComBase.h"
#include "platform/ErrorCode.h"

namespace QETReader {

using QETPlatform::ErrorCode;

struct ErrorEntry {
    HRESULT result;
    const char16_t* message;
};

// The row for code; None gives {S_OK, nullptr}; FileChanged gives the file
// access result with kFileChangedMessage; other codes without a row of their
// own (Unexpected among them) give 0x80040300 "Unexpected error.".
ErrorEntry LookupError(ErrorCode code);

// Result and message of a cancelled opening.
inline constexpr HRESULT kOpenCancelledResult = MakeHResult(0x8004030Eu);
inline constexpr const char16_t* kOpenCancelledMessage = u"File Open is cancelled";

inline constexpr const char16_t* kFileChangedMessage = u"The file changed since it was opened.";

// Installs a new error object with message on the calling thread (source: the
// reader's ProgID when registered) and returns result, or DISP_E_EXCEPTION
// should result be 0.
HRESULT ReportErrorObject(HRESULT result, const char16_t* message);

}  // namespace QETReader
