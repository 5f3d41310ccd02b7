// The second phase of OpenFile: parser, file reader, format, decoder, the last
// progress event, the opened flag and the first positioning (which decodes
// nothing: the first member that delivers or moves does).  Runs with the
// object lock held; every failure exit leaves the indexer destroyed and the
// components made so far released (a stored format object stays).
#include <memory>

#include "delivery/FramePump.h"
#include "indexer/CIndexer.h"
#include "platform/MakeOwned.h"
#include "reader/Cm2vFile3.h"

namespace QETReader {

namespace {

// Until dismissed, leaving the scope gives back what the setup made: the file
// reader, the parser, then the indexer (a stored format object stays).
class ChainUnwind {
public:
    ChainUnwind(std::unique_ptr<QETDelivery::CFramePump>& pump, std::unique_ptr<NM2VIndexer::CIndexer>& indexer)
        : pump_(pump), indexer_(indexer) {}
    ~ChainUnwind() {
        if (!armed_) return;
        if (pump_) {
            pump_->DestroyFileReader();
            pump_->ReleaseParser();
        }
        indexer_.reset();
    }
    ChainUnwind(const ChainUnwind&) = delete;
    ChainUnwind& operator=(const ChainUnwind&) = delete;

    // The chain is whole.
    void Dismiss() { armed_ = false; }

private:
    std::unique_ptr<QETDelivery::CFramePump>& pump_;
    std::unique_ptr<NM2VIndexer::CIndexer>& indexer_;
    bool armed_ = true;
};

}  // namespace

HRESULT Cm2vFile3::OpenDeliveryChain(const std::u16string& fileName) {
    using namespace QETDelivery;
    ChainUnwind unwind(pump_, indexer_);
    if (!pump_) {
        // The state is taken here, under the object lock, which the making
        // does not see; the pump keeps it as delivery's.
        const ErrorCode failure = QETPlatform::MakeOwned(
            pump_, [state = &state_, this] { return std::make_unique<CFramePump>(*state, indexView_); });
        if (failure != ErrorCode::None) return ReportError(failure);
    }
    CFramePump& pump = *pump_;
    pump.SetPulldown(indexer_->Pulldown());
    pump.SetContainer(indexer_->Selection());

    if (const ErrorCode code = pump.CreateParser(); code != ErrorCode::None) return ReportError(code);
    if (const ErrorCode code = pump.CreateFileReader(); code != ErrorCode::None) return ReportError(code);
    if (const ErrorCode code = pump.OpenFileReader(fileName, indexer_->Identity()); code != ErrorCode::None)
        return ReportError(code);
    // Whatever kept the format from being read, the host hears that it is
    // unsupported.
    if (pump.AcquireFormat() != ErrorCode::None) return ReportError(ErrorCode::VideoFormatUnsupported);
    pump.SetDecoderThreads(decoderThreads_);
    if (const ErrorCode code = pump.CreateDecoder(); code != ErrorCode::None) return ReportError(code);
    unwind.Dismiss();

    SHORT cancel = 0;
    FireProcessVideoFile(1, 100, &cancel);
    if (cancel != 0) return ReportCancelled();

    state_.opened = 1;
    // The first positioning: what Seek(0) does, with its failure reported;
    // its first sample (and with it the decoder's start) waits for the first
    // member that delivers or moves.
    ReportError(pump.SeekDeferred(0.0));
    return S_OK;
}

}  // namespace QETReader
