// The second phase of OpenFile: parser, file reader, format, decoder, the last
// progress event, the opened flag and the first positioning.  Runs with the
// object lock held; every failure exit leaves the indexer destroyed and the
// components made so far released (a stored format object stays).
#include <memory>
#include <new>

#include "delivery/FramePump.h"
#include "indexer/CIndexer.h"
#include "reader/Cm2vFile3.h"

HRESULT Cm2vFile3::OpenDeliveryChain(const std::u16string& fileName) {
    using namespace QETDelivery;
    if (!pump_) {
        ErrorCode failure = ErrorCode::None;
        try {
            pump_ = std::make_unique<CFramePump>(state_);
        } catch (const std::bad_alloc&) {
            failure = ErrorCode::Memory;
        } catch (...) {
            failure = ErrorCode::Unexpected;
        }
        if (failure != ErrorCode::None) {
            indexer_.reset();
            return ReportError(failure);
        }
    }
    CFramePump& pump = *pump_;
    pump.SetPulldown(indexer_->Pulldown());

    if (const ErrorCode code = pump.CreateParser(); code != ErrorCode::None) {
        indexer_.reset();
        return ReportError(code);
    }
    if (const ErrorCode code = pump.CreateFileReader(); code != ErrorCode::None) {
        pump.ReleaseParser();
        indexer_.reset();
        return ReportError(code);
    }
    if (const ErrorCode code = pump.OpenFileReader(fileName); code != ErrorCode::None) {
        pump.DestroyFileReader();
        pump.ReleaseParser();
        indexer_.reset();
        return ReportError(code);
    }
    if (pump.AcquireFormat() != S_OK) {
        pump.DestroyFileReader();
        pump.ReleaseParser();
        indexer_.reset();
        return ReportError(ErrorCode::VideoFormatUnsupported);
    }
    pump.SetDecoderThreads(decoderThreads_);
    if (HRESULT hr = pump.CreateDecoder(); hr != S_OK) {
        pump.DestroyFileReader();
        pump.ReleaseParser();
        indexer_.reset();
        return hr;
    }

    SHORT cancel = 0;
    FireProcessVideoFile(1, 100, &cancel);
    if (cancel != 0) return ReportCancelled();

    state_.opened = 1;
    Seek(0.0);
    return S_OK;
}
