/*
 * Walks the start codes of one frame's bytes and fills a CodedPictureInfo. Until a picture header
 * is accepted it collects sequence, extension and group headers; from then on it looks for the
 * picture's coding extension. The sequence end code is tested apart from this walk, from the back
 * of the bytes.
 */
#include "media/CodedPictureInfo.h"

#include "syntax/HeaderFields.h"

namespace QETMedia {

using namespace QETSyntax;

CodedPictureInfo ParseCodedPicture(const std::uint8_t* p, std::size_t n) {
    CodedPictureInfo info;
    if (!p) return info;
    std::size_t end = n;
    while (end > 4 && p[end - 1] == 0) --end;
    // With n 6 and two stuffing zeros at the end, the trim above stops at 4 and bytes 0 to 3 are
    // tested.
    info.endsSequence =
        end >= 4 && p[end - 4] == 0 && p[end - 3] == 0 && p[end - 2] == 1 && p[end - 1] == kSequenceEndCode;
    bool inPicture = false;
    for (std::size_t i = FindStartCodePrefix(p, 0, n); i < n; i = FindStartCodePrefix(p, i + 1, n)) {
        const std::uint8_t code = p[i + 3];
        const std::uint8_t* at = p + i;
        const std::size_t avail = n - i;
        if (!inPicture) {
            if (code == kSequenceHeaderCode) {
                // A later sequence header that cannot be read does not clear the flag.
                info.hasSequenceHeader = ReadSequenceFields(at, avail, &info.sequenceFields) || info.hasSequenceHeader;
            } else if (bool progressive = false;
                       code == kExtensionStartCode && ReadProgressiveSequence(at, avail, &progressive)) {
                info.hasSequenceExtension = true;
                info.progressiveSequence = progressive;
            } else if (code == kGroupStartCode) {
                // Set even when the flags cannot be read; closedGop then keeps its earlier value,
                // false by default.
                info.hasGroupHeader = true;
                GroupFlags flags;
                if (ReadGroupFlags(at, avail, &flags)) {
                    info.closedGop = flags.closed;
                    info.brokenLink = flags.brokenLink;
                }
            } else if (code == kPictureStartCode) {
                PictureHeader header;
                if (ReadPictureHeader(at, avail, &header)) {
                    // A type the decoder rejects is settled by the next start code.
                    const std::size_t after = FindStartCodePrefix(p, i + 1, n);
                    PictureCoding coding;
                    const bool haveCoding = after < n && ReadPictureCoding(p + after, n - after, &coding);
                    // Type 0 means no picture is counted: inPicture stays false and the walk goes
                    // on to a later picture header.
                    if (const unsigned type = DecodedPictureType(header.type, haveCoding ? &coding : nullptr)) {
                        info.type = type;
                        info.temporalReference = header.temporalReference;
                        inPicture = true;
                    }
                }
            }
            continue;
        }
        // A slice before any coding extension ends the search, so structure keeps its default, a
        // whole frame.
        if (code >= kSliceFirst && code <= kSliceLast) break;
        PictureCoding coding;
        if (ReadPictureCoding(at, avail, &coding)) {
            info.structure = coding.structure;
            info.topFieldFirst = coding.topFieldFirst;
            info.repeatFirstField = coding.repeatFirstField;
            break;
        }
        // Another header means the accepted picture is over; reading on would give it the next
        // picture's structure. Other start codes are passed over.
        if (code == kPictureStartCode || code == kSequenceHeaderCode || code == kGroupStartCode) break;
    }
    return info;
}

}  // namespace QETMedia
