/*
 * Converts the caller's file name, has the recognizer judge it under the object lock and returns
 * the verdict as a VARIANT_BOOL.
 */
#include "indexer/StreamRecognition.h"
#include "platform/OleString.h"
#include "reader/Cm2vFile3.h"
#include "reader/GuardedMember.h"

namespace QETReader {

HRESULT Cm2vFile3::Is_m2vFile(BSTR fileName, VARIANT_BOOL* Result) {
    ObjectLock lock(objectLock_);
    if (!Result) return E_POINTER;
    return GuardedMember(*this, [&] {
        bool looksLikeStream = false;
        const QETPlatform::ErrorCode code =
            NM2VIndexer::RecognizeStream(QETPlatform::FromOleString(fileName), &looksLikeStream);
        // *Result stays unwritten on this path; a file that is merely not recognized gives S_OK
        // with VARIANT_FALSE.
        if (code != QETPlatform::ErrorCode::None) return ReportError(code);
        *Result = looksLikeStream ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    });
}

}  // namespace QETReader
