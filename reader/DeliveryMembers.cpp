// Members that deliver frames, move along the timeline and report formats.
// Each takes the object lock and hands the work to the frame pump; a failure
// the pump met on the way is reported, the member itself succeeds, except
// when the file changed since it was opened: that fails the member, since
// nothing it could deliver would be of the file the index describes.
#include "delivery/FramePump.h"
#include "reader/Cm2vFile3.h"
#include "reader/GuardedMember.h"

namespace QETReader {

HRESULT Cm2vFile3::ReportDeliveryFailure(QETPlatform::ErrorCode code) {
    const HRESULT hr = ReportError(code);
    return code == QETPlatform::ErrorCode::FileChanged ? hr : S_OK;
}

HRESULT Cm2vFile3::ReadVideo(IUnknown** pVideo) {
    return GuardedMember(*this, [&]() -> HRESULT {
        ObjectLock lock(objectLock_);
        if (!pVideo) return E_POINTER;
        *pVideo = nullptr;
        ReportError(RenewAfterFork());
        if (!pump_) {
            // No parser or file reader: what pumping would report.
            ReportError(QETPlatform::ErrorCode::Memory);
            return S_OK;
        }
        return ReportDeliveryFailure(pump_->ReadVideo(pVideo));
    });
}

HRESULT Cm2vFile3::Seek(DOUBLE nVal) {
    return GuardedMember(*this, [&]() -> HRESULT {
        ObjectLock lock(objectLock_);
        ReportError(RenewAfterFork());
        return pump_ ? ReportDeliveryFailure(pump_->Seek(nVal)) : S_OK;
    });
}

HRESULT Cm2vFile3::SkipVideo(DOUBLE nVal) {
    return GuardedMember(*this, [&]() -> HRESULT {
        ObjectLock lock(objectLock_);
        ReportError(RenewAfterFork());
        return pump_ ? ReportDeliveryFailure(pump_->SkipVideo(nVal)) : S_OK;
    });
}

HRESULT Cm2vFile3::get_videoFormat(IUnknown** pVal) {
    ObjectLock lock(objectLock_);
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    return pump_ ? pump_->GetVideoFormat(pVal) : S_OK;
}

HRESULT Cm2vFile3::put_videoFormat(IUnknown*) {
    ObjectLock lock(objectLock_);
    return S_OK;
}

HRESULT Cm2vFile3::get_availableVideoFormat(LONG Index, IUnknown** pVal) {
    return GuardedMember(*this, [&]() -> HRESULT {
        ObjectLock lock(objectLock_);
        if (!pVal) return E_POINTER;
        QETDelivery::CFramePump::AvailableVideoFormat(Index, pVal);
        return S_OK;
    });
}

}  // namespace QETReader
