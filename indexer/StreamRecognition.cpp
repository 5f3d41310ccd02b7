/*
 * Judges a file from one read of its leading bytes. Bytes detected as elementary are searched in
 * the buffer for both start codes, while every other kind is probed again through the file name.
 * Both outputs are written only on the path that returns None, so an error leaves head untouched
 * too.
 */
#include "indexer/StreamRecognition.h"

#include <string.h>

#include <memory>
#include <new>

#include "demux/ContainerProbe.h"
#include "platform/File.h"

namespace NM2VIndexer {

bool HasSequenceAndGroupStartCodes(const unsigned char* bytes, std::size_t count) {
    static const unsigned char kPrefix[3] = {0x00, 0x00, 0x01};
    bool sequence = false;
    bool group = false;
    // Every prefix at offset i with a code byte at i + 3 < count counts, however
    // the prefixes overlap; memmem finds the next one much faster than a byte loop.
    const unsigned char* end = bytes + count;
    const unsigned char* p = bytes;
    while (end - p >= 4) {
        const void* hit = memmem(p, static_cast<std::size_t>(end - p), kPrefix, sizeof kPrefix);
        if (!hit) break;
        p = static_cast<const unsigned char*>(hit);
        // A prefix in the last three bytes has no code byte: with count 7 and a hit at offset 4,
        // end - p is 3 and p[3] would lie past the end.
        if (end - p < 4) break;
        if (p[3] == 0xB3) sequence = true;
        if (p[3] == 0xB8) group = true;
        ++p;
    }
    return sequence && group;
}

ErrorCode RecognizeStream(const std::u16string& fileName, bool* looksLikeStream, ContainerHead* head) {
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[kRecognitionBytes]);
    if (!buffer) return ErrorCode::Memory;
    std::int64_t got;
    {
        QETPlatform::File file = QETPlatform::File::OpenForRead(fileName);
        if (!file.IsOpen()) return ErrorCode::FileAccess;
        got = file.Read(buffer.get(), kRecognitionBytes);
    }
    if (got < 0) got = 0;  // a failed read counts as nothing read
    // Too short a file is reported as an error, not as a "no" answer.
    if (got < 8) return ErrorCode::StreamClosed;
    bool answer = false;
    if (QETDemux::DetectContainer(buffer.get(), static_cast<std::size_t>(got)) == QETDemux::ContainerKind::Elementary) {
        answer = HasSequenceAndGroupStartCodes(buffer.get(), static_cast<std::size_t>(got));
        if (head) *head = ContainerHead();
    } else {
        // The probe works from the file name, so the buffer is released first.
        buffer.reset();
        ContainerHead probed;
        if (const ErrorCode failure = ProbeContainerHead(fileName, 0, &probed); failure != ErrorCode::None)
            return failure;
        // Read before the move below empties probed. An unservable container still returns None,
        // with a false answer and head filled.
        answer = !probed.Unservable();
        if (head) *head = std::move(probed);
    }
    if (looksLikeStream) *looksLikeStream = answer;
    return ErrorCode::None;
}

}  // namespace NM2VIndexer
