#include "reader/ErrorReport.h"

#include <iterator>

#include "QETm2vFile3/ComPtr.h"
#include "QETm2vFile3/Im2vFile3.h"
#include "reader/Cm2vFile3.h"

namespace QETReader {

namespace {

// Index = code.  Rows 11 to 23 serve other readers of the family.
constexpr ErrorEntry kErrorTable[] = {
    {S_OK, nullptr},
    {MakeHResult(0x80040301u), u"Busy error."},
    {MakeHResult(0x80040302u), u"Memory error."},
    {MakeHResult(0x80040303u), u"File access error."},
    {MakeHResult(0x80040304u), u"File format error."},
    {MakeHResult(0x80040305u), u"Video format unsupported."},
    {MakeHResult(0x80040306u), u"Audio format unsupported."},
    {MakeHResult(0x80040307u), u"Invalid operation."},
    {MakeHResult(0x80040308u), u"Invalid argument."},
    {MakeHResult(0x80040309u), u"Control not installed."},
    {MakeHResult(0x8004030Au), u"Index out of range."},
    {MakeHResult(0x80040401u), u"QuickTime container not correct."},
    {MakeHResult(0x80040402u), u"QuickTime video description not correct."},
    {MakeHResult(0x80040403u), u"QuickTime audio description not correct."},
    {MakeHResult(0x80040404u), u"QuickTime audio codec not installed."},
    {MakeHResult(0x80040405u), u"QuickTime video codec is not installed."},
    {MakeHResult(0x80040501u), u"AVI container not correct."},
    {MakeHResult(0x80040502u), u"ACM audio codec is not installed."},
    {MakeHResult(0x80040503u), u"ACM video codec is not installed."},
    {MakeHResult(0x80040601u), u"DVD content protected data."},
    {MakeHResult(0x80040701u), u"Output Driver error."},
    {MakeHResult(0x80040702u), u"Input Driver error."},
    {MakeHResult(0x80040703u), u"Mixer Driver error."},
    {MakeHResult(0x80040704u), u"Aspi Driver error."},
    {MakeHResult(0x80040705u), u"The stream is closed or unavailable."},
};

constexpr ErrorEntry kUnexpected = {MakeHResult(0x80040300u), u"Unexpected error."};

}  // namespace

ErrorEntry LookupError(std::uint32_t code) { return code < std::size(kErrorTable) ? kErrorTable[code] : kUnexpected; }

HRESULT ReportErrorObject(HRESULT result, const char16_t* message) {
    ComPtr<ICreateErrorInfo> create;
    if (SUCCEEDED(CreateErrorInfo(create.put())) && create) {
        create->SetGUID(IID_Im2vFile3);
        LPOLESTR progId = nullptr;
        if (SUCCEEDED(ProgIDFromCLSID(CLSID_Cm2vFile3, &progId)) && progId) create->SetSource(progId);
        CoTaskMemFree(progId);
        create->SetDescription(const_cast<LPOLESTR>(message));
        ComPtr<IErrorInfo> info;
        if (SUCCEEDED(create.As(IID_IErrorInfo, &info)) && info) SetErrorInfo(0, info.get());
    }
    return result != S_OK ? result : DISP_E_EXCEPTION;
}

}  // namespace QETReader

HRESULT Cm2vFile3::ReportError(std::uint32_t code) {
    if (code == 0) return S_OK;
    const QETReader::ErrorEntry entry = QETReader::LookupError(code);
    return QETReader::ReportErrorObject(entry.result, entry.message);
}

HRESULT Cm2vFile3::ReportCancelled() {
    return QETReader::ReportErrorObject(QETReader::kOpenCancelledResult, QETReader::kOpenCancelledMessage);
}
