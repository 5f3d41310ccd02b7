// A reader that a child process inherited through fork() becomes the child's
// at its first call that moves or delivers: the indexer first (the parent's
// scan thread and shared holds left to the parent, the index held anew), then
// the pump (a new codec, back to where the reader stood).
#include "delivery/FramePump.h"
#include "indexer/CIndexer.h"
#include "reader/Cm2vFile3.h"

namespace QETReader {

QETPlatform::ErrorCode Cm2vFile3::RenewAfterFork() {
    if (indexer_) indexer_->RenewAfterFork();
    return pump_ ? pump_->RenewAfterFork() : QETPlatform::ErrorCode::None;
}

}  // namespace QETReader
