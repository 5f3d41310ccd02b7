#include "indexer/ProbeStream.h"

#include <memory>
#include <new>

#include "indexer/FileScanner.h"
#include "platform/File.h"

namespace NM2VIndexer {

ErrorCode ProbeStream(const std::u16string& path, double& timeBase, const QETDemux::VideoSelection& selection) {
    QETPlatform::File file = QETPlatform::File::OpenForRead(path);
    if (!file.IsOpen()) return ErrorCode::FileAccess;

    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[kScanStep]);
    if (!buffer) return ErrorCode::Memory;

    // The head in small steps through the piece scanner, which carries start
    // codes across the cuts: the first entry comes out as a scan of the
    // whole head in one piece would give it, and most files need only their
    // first step.
    CPieceScanner scanner;
    try {
        scanner.SetContainer(selection);
    } catch (const std::bad_alloc&) {
        return ErrorCode::Memory;
    }
    const RangeScan head = ScanRange(file, 0, kProbeSize, buffer.get(), kScanStep, scanner, true);
    if (head.readError && !scanner.FirstEntryKnown()) return ErrorCode::FileAccess;
    if (head.bytes == 0) return ErrorCode::StreamClosed;
    // What was held back at the end of the head is judged against that end,
    // and the pictures still held are shown, as a scan of exactly those bytes
    // and its finish would.
    if (!scanner.FirstEntryKnown()) scanner.Finish();

    if (scanner.FirstEntryKnown()) timeBase = scanner.State().ptsTable[0];
    return ErrorCode::None;
}

}  // namespace NM2VIndexer
