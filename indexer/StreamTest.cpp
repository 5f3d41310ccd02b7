/*
 * Reads the start of a file into a heap buffer and scans it byte by byte for a sequence header and
 * a group start code. Both must occur, in either order, for a positive answer.
 */
#include "indexer/StreamTest.h"

#include <memory>
#include <new>

#include "platform/File.h"

namespace NM2VIndexer {

bool HasSequenceAndGroupStartCodes(const unsigned char* bytes, std::size_t count) {
    bool sequence = false;
    bool group = false;
    // Adding to i rather than subtracting from count keeps counts below 4 from wrapping around.
    // With count 7 the last i is 3, which reads bytes 3 to 6.
    for (std::size_t i = 0; i + 4 <= count; ++i) {
        if (bytes[i] != 0 || bytes[i + 1] != 0 || bytes[i + 2] != 1) continue;
        if (bytes[i + 3] == 0xB3) sequence = true;
        if (bytes[i + 3] == 0xB8) group = true;
    }
    return sequence && group;
}

std::uint32_t RunStreamTest(const std::u16string& fileName, bool* looksLikeStream) {
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[kStreamTestBytes]);
    if (!buffer) return 2;
    std::int64_t got;
    {
        QETPlatform::File file = QETPlatform::File::OpenForRead(fileName);
        if (!file.IsOpen()) return 3;
        got = file.Read(buffer.get(), kStreamTestBytes);
    }
    if (got < 0) got = 0;  // a failed read counts as nothing read
    if (got < 8) return 24;
    const bool answer = HasSequenceAndGroupStartCodes(buffer.get(), static_cast<std::size_t>(got));
    if (looksLikeStream) *looksLikeStream = answer;
    return 0;
}

}  // namespace NM2VIndexer
