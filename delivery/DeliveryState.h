// The reader fields that the delivery chain reads and moves: the opened flag,
// the timeline (duration, current time, time base) and the modes chosen by the
// host.  The reader object owns one; its frame pump works on it.
#pragma once

#include <cstdint>

#include "QETm2vFile3/ComBase.h"
#include "platform/ErrorCode.h"

namespace QETDelivery {

using QETPlatform::ErrorCode;

struct DeliveryState {
    LONG opened = 0;           // 1 while a file is open
    double duration = 0.0;     // ms, from the index
    double currentTime = 0.0;  // ms from the time base: time of the next frame
    double timeBase = 0.0;     // ms: presentation time of the first entry
    LONG compressedMode = 0;   // 1: deliver compressed frames
    LONG seekMode = 0;         // SeekMode property
};

}  // namespace QETDelivery
