/*
 * Turns internal error codes into the result and message that a COM host sees. LookupError takes
 * the pair from a constant table indexed by the code, and ReportErrorObject puts the message into
 * an error object on the calling thread and returns the result. ReportError joins the two for the
 * reader's members, while ReportCancelled uses a fixed pair and skips the table. Compile-time
 * checks keep the table in the order that the indexing depends on.
 */
#include "reader/ErrorReport.h"

#include <cstddef>
#include <iterator>

#include "QETm2vFile3/ComPtr.h"
#include "QETm2vFile3/Im2vFile3.h"
#include "reader/Cm2vFile3.h"

namespace QETReader {

namespace {

// The code stands beside its entry so that the order can be checked at compile time; LookupError
// goes by position and does not read it.
struct ErrorRow {
    ErrorCode code;
    ErrorEntry entry;
};

// One row per code from None to the last tabled code, in code order.
constexpr ErrorRow kErrorTable[] = {
    {ErrorCode::None, {S_OK, nullptr}},
    {ErrorCode::Busy, {MakeHResult(0x80040301u), u"Busy error."}},
    {ErrorCode::Memory, {MakeHResult(0x80040302u), u"Memory error."}},
    {ErrorCode::FileAccess, {MakeHResult(0x80040303u), u"File access error."}},
    {ErrorCode::FileFormat, {MakeHResult(0x80040304u), u"File format error."}},
    {ErrorCode::VideoFormatUnsupported, {MakeHResult(0x80040305u), u"Video format unsupported."}},
    {ErrorCode::AudioFormatUnsupported, {MakeHResult(0x80040306u), u"Audio format unsupported."}},
    {ErrorCode::InvalidOperation, {MakeHResult(0x80040307u), u"Invalid operation."}},
    {ErrorCode::InvalidArgument, {MakeHResult(0x80040308u), u"Invalid argument."}},
    {ErrorCode::NotInstalled, {MakeHResult(0x80040309u), u"Control not installed."}},
    {ErrorCode::IndexOutOfRange, {MakeHResult(0x8004030Au), u"Index out of range."}},
    {ErrorCode::QuickTimeContainer, {MakeHResult(0x80040401u), u"QuickTime container not correct."}},
    {ErrorCode::QuickTimeVideoDescription, {MakeHResult(0x80040402u), u"QuickTime video description not correct."}},
    {ErrorCode::QuickTimeAudioDescription, {MakeHResult(0x80040403u), u"QuickTime audio description not correct."}},
    {ErrorCode::QuickTimeAudioCodec, {MakeHResult(0x80040404u), u"QuickTime audio codec not installed."}},
    {ErrorCode::QuickTimeVideoCodec, {MakeHResult(0x80040405u), u"QuickTime video codec is not installed."}},
    {ErrorCode::AviContainer, {MakeHResult(0x80040501u), u"AVI container not correct."}},
    {ErrorCode::AcmAudioCodec, {MakeHResult(0x80040502u), u"ACM audio codec is not installed."}},
    {ErrorCode::AcmVideoCodec, {MakeHResult(0x80040503u), u"ACM video codec is not installed."}},
    {ErrorCode::DvdProtected, {MakeHResult(0x80040601u), u"DVD content protected data."}},
    {ErrorCode::OutputDriver, {MakeHResult(0x80040701u), u"Output Driver error."}},
    {ErrorCode::InputDriver, {MakeHResult(0x80040702u), u"Input Driver error."}},
    {ErrorCode::MixerDriver, {MakeHResult(0x80040703u), u"Mixer Driver error."}},
    {ErrorCode::AspiDriver, {MakeHResult(0x80040704u), u"Aspi Driver error."}},
    {ErrorCode::StreamClosed, {MakeHResult(0x80040705u), u"The stream is closed or unavailable."}},
};

// True when row i holds the code whose value is i. With a row out of place, LookupError would
// return another code's message.
constexpr bool RowsInCodeOrder() {
    for (std::size_t i = 0; i < std::size(kErrorTable); ++i)
        if (static_cast<std::size_t>(kErrorTable[i].code) != i) return false;
    return true;
}
static_assert(RowsInCodeOrder());
// The order check alone would accept a table cut short at its end. Codes 0 to 24 need 25 rows.
static_assert(std::size(kErrorTable) == static_cast<std::size_t>(QETPlatform::kLastTabledCode) + 1);

constexpr ErrorEntry kUnexpected = {MakeHResult(0x80040300u), u"Unexpected error."};
// A host that knows only the tabled codes sees a file access error.
constexpr ErrorEntry kFileChanged = {MakeHResult(0x80040303u), kFileChangedMessage};

}  // namespace

// FileChanged is picked out first because it has no row. Any other code past the table's end falls
// to kUnexpected, so no value reads outside the array.
ErrorEntry LookupError(ErrorCode code) {
    if (code == ErrorCode::FileChanged) return kFileChanged;
    const auto index = static_cast<std::size_t>(code);
    return index < std::size(kErrorTable) ? kErrorTable[index].entry : kUnexpected;
}

// The error object is a best effort: if a step on the way fails, the thread keeps the error object
// it had, and the caller still gets its result.
HRESULT ReportErrorObject(HRESULT result, const char16_t* message) {
    ComPtr<ICreateErrorInfo> create;
    if (SUCCEEDED(CreateErrorInfo(create.put())) && create) {
        create->SetGUID(IID_Im2vFile3);
        LPOLESTR progId = nullptr;
        if (SUCCEEDED(ProgIDFromCLSID(CLSID_Cm2vFile3, &progId)) && progId) create->SetSource(progId);
        // Runs whether or not the ProgID was found; CoTaskMemFree accepts null.
        CoTaskMemFree(progId);
        create->SetDescription(const_cast<LPOLESTR>(message));
        ComPtr<IErrorInfo> info;
        // SetErrorInfo takes its own reference, so the object outlives both ComPtrs.
        if (SUCCEEDED(create.As(IID_IErrorInfo, &info)) && info) SetErrorInfo(0, info.get());
    }
    return result != S_OK ? result : DISP_E_EXCEPTION;
}

// None returns before anything is installed, so callers can pass every outcome through here
// untested, and a success does not replace an earlier error object.
HRESULT Cm2vFile3::ReportError(QETPlatform::ErrorCode code) {
    if (code == QETPlatform::ErrorCode::None) return S_OK;
    const QETReader::ErrorEntry entry = QETReader::LookupError(code);
    return QETReader::ReportErrorObject(entry.result, entry.message);
}

HRESULT Cm2vFile3::ReportCancelled() {
    return QETReader::ReportErrorObject(QETReader::kOpenCancelledResult, QETReader::kOpenCancelledMessage);
}

}  // namespace QETReader
