// IQETm2vPictureTimes: picture times from a second chain over the open file
// whose decoder decodes nothing (delivery/TimingPump.cpp): the same parser,
// index and clock as delivery, so the same times, at the cost of reading the
// pictures' bytes once.
#include <memory>
#include <new>

#include "delivery/FramePump.h"
#include "indexer/CIndexer.h"
#include "reader/Cm2vFile3.h"
#include "reader/GuardedMember.h"

namespace QETReader {

using QETPlatform::ErrorCode;

bool Cm2vFile3::PositionTimesPump(std::int64_t first, ErrorCode* failure) {
    *failure = ErrorCode::None;
    if (!timesPump_) {
        // The chain delivery has, on a timeline of its own.
        timesState_ = QETDelivery::DeliveryState();
        timesState_.opened = 1;
        timesState_.duration = state_.duration;
        timesState_.timeBase = state_.timeBase;
        auto pump = std::make_unique<QETDelivery::CFramePump>(timesState_, indexView_);
        pump->SetPulldown(indexer_->Pulldown());
        pump->SetContainer(indexer_->Selection());
        ErrorCode code = pump->CreateParser();
        if (code == ErrorCode::None) code = pump->CreateFileReader();
        if (code == ErrorCode::None) code = pump->OpenFileReader(indexer_->Path(), indexer_->Identity());
        // The parser learns the stream's rate from its head, as delivery's did.
        if (code == ErrorCode::None && pump->AcquireFormat() != ErrorCode::None)
            code = ErrorCode::VideoFormatUnsupported;
        if (code == ErrorCode::None) code = pump->CreateTimingDecoder();
        if (code != ErrorCode::None) {
            *failure = code;
            return false;
        }
        timesPump_ = std::move(pump);
        timesNext_ = -1;
    }
    if (timesNext_ == first) return true;
    if (first == 0) {
        *failure = timesPump_->Seek(0.0);
    } else {
        bool moved = false;
        *failure = timesPump_->SeekPicture(first, &moved);
        if (!moved) {
            timesNext_ = -1;
            return false;
        }
    }
    timesNext_ = first;
    return true;
}

HRESULT Cm2vFile3::GetPictureTimes(LONGLONG first, LONG count, DOUBLE* pStarts, DOUBLE* pDurations, LONG* pFilled) {
    return GuardedMember(*this, [&]() -> HRESULT {
        ObjectLock lock(objectLock_);
        if (!pFilled) return E_POINTER;
        *pFilled = 0;
        if (count > 0 && (!pStarts || !pDurations)) return E_POINTER;
        if (first < 0 || count < 0 || !state_.opened || !indexer_) return E_INVALIDARG;
        ErrorCode failure = ErrorCode::None;
        if (!PositionTimesPump(first, &failure))
            return failure == ErrorCode::None ? E_INVALIDARG : ReportError(failure);
        for (LONG i = 0; i < count; ++i) {
            bool got = false;
            failure = QETDelivery::LastFailure(failure, timesPump_->ReadTimes(&pStarts[i], &pDurations[i], &got));
            if (!got) break;
            ++*pFilled;
            ++timesNext_;
        }
        // The end of the stream is where a count runs out, not a failure.
        if (failure != ErrorCode::None && failure != ErrorCode::StreamClosed) return ReportError(failure);
        return S_OK;
    });
}

}  // namespace QETReader
