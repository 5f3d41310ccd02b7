/*
 * Judges pictures one at a time in stream order, moving a state machine from waiting for an intra
 * picture to running. The verdict on a first field is kept in members, because the next call may
 * bring the second field.
 */
#include "media/DecoderEntry.h"

#include "QETm2vFile3/MediaInterfaces.h"

namespace QETMedia {

CDecoderEntry::Fate CDecoderEntry::OnPicture(const CodedPictureInfo& info, LONG flags) {
    if (secondFieldDue_ && info.IsField()) {
        secondFieldDue_ = false;
        return {true, dropping_, discarding_};
    }
    // Only a B-picture can be passed over: nothing refers to it.
    bool discard = (flags & kPutFrameDiscard) != 0 && info.type == QET_PICTURE_B;
    bool drop = false;
    switch (entry_) {
        case Entry::WaitIntra:
            if (info.type == QET_PICTURE_I) {
                entry_ = info.OpenGroup() ? Entry::LeadingB : Entry::Running;
            } else if ((flags & kPutFrameNoWait) != 0) {
                entry_ = Entry::Running;
            } else {
                drop = info.type != QET_PICTURE_D;
            }
            break;
        case Entry::LeadingB:
            if (info.type == QET_PICTURE_B) {
                discard = true;
            } else if (info.type != QET_PICTURE_D) {
                entry_ = Entry::Running;
            }
            break;
        case Entry::Running:
            break;
    }
    secondFieldDue_ = info.IsField();
    dropping_ = drop;
    // Dropping wins, so the two are never both true: a B-picture flagged for discard while an
    // intra picture is awaited, without kPutFrameNoWait, comes back as a drop alone.
    discarding_ = discard && !drop;
    return {false, drop, discarding_};
}

}  // namespace QETMedia
