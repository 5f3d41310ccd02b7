// Building the chain when a file is opened: parser, file reader, the
// decoder's threads.
#include <memory>

#include "QETm2vFile3/ComBstr.h"
#include "delivery/DemuxFileReader.h"
#include "delivery/FramePump.h"
#include "media/ComponentRegistry.h"
#include "platform/MakeOwned.h"

namespace QETDelivery {

// Output mode and stream selection are set right after Restart, so a parser just created and one
// restarted later begin with the same settings.
void CFramePump::RestartParser() {
    parser_->Restart();
    parser_->SetOutputMode(2);
    parser_->SetStreamSelection(-1);
}

// Success codes other than S_OK count as not installed too, and parser_ is then left null. The
// parameter interface is optional: a parser without it is used as it is.
ErrorCode CFramePump::CreateParser() {
    HRESULT hr = QETMedia::CreateComponent(CLSID_StreamParser, IID_IStreamParser, parser_.put_void());
    if (hr != S_OK || !parser_) {
        parser_ = nullptr;
        return ErrorCode::NotInstalled;
    }
    RestartParser();
    ComPtr<IParserParameters> params;
    if (SUCCEEDED(parser_.As(IID_IParserParameters, &params)) && params) {
        // The chain never reuses a buffer after handing it over.
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_BOOL;
        value.boolVal = VARIANT_FALSE;
        params->SetParameter(ComBstr(u"CopyDataOnSend").get(), value);
    }
    return ErrorCode::None;
}

void CFramePump::ApplyDecoderThreads() {
    ComPtr<IParserParameters> params;
    if (FAILED(decoder_.As(IID_IParserParameters, &params)) || !params) return;
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_I4;
    value.lVal = decoderThreads_;
    // A decoder that refuses the count decodes with its own.
    params->SetParameter(ComBstr(u"Threads").get(), value);
}

// selection_ must be settled before this call, since it decides which reader is made. The old
// reader is dropped first, so a failure here cannot leave it in use.
ErrorCode CFramePump::CreateFileReader() {
    fileReader_.reset();
    return QETPlatform::MakeOwned(fileReader_, [this]() -> std::unique_ptr<IFileReader> {
        if (selection_.IsContainer()) return std::make_unique<CDemuxFileReader>(QETDemux::MakeDemuxer(selection_));
        return std::make_unique<CFileReader>();
    });
}

ErrorCode CFramePump::OpenFileReader(const std::u16string& fileName,
                                     const std::optional<QETPlatform::FileIdentity>& indexed) {
    fileChanged_ = false;
    lastCheck_ = std::chrono::steady_clock::now();
    if (!fileReader_ || fileReader_->Open(fileName) != 0) return ErrorCode::FileAccess;
    // Without an identity to compare with, whatever file was opened is accepted.
    if (indexed && !fileReader_->OpenedAs().SameStat(*indexed)) {
        // Another version of the file than the one the index describes.
        fileReader_->Close();
        fileChanged_ = true;
        return ErrorCode::FileChanged;
    }
    return ErrorCode::None;
}

// A change is remembered: once fileChanged_ is set, the file is not looked at again and the answer
// stays FileChanged until OpenFileReader clears the flag. The pending sample is dropped because it
// was read before the change was noticed.
ErrorCode CFramePump::CheckFile() {
    lastCheck_ = std::chrono::steady_clock::now();
    if (!fileChanged_ && fileReader_ && fileReader_->Changed()) {
        fileChanged_ = true;
        pending_ = nullptr;
    }
    return fileChanged_ ? ErrorCode::FileChanged : ErrorCode::None;
}

}  // namespace QETDelivery
