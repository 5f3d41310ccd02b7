#include "indexer/ProbeStream.h"

#include <memory>
#include <new>

#include "indexer/IndexTable.h"
#include "indexer/ScanChunk.h"
#include "indexer/ScanState.h"
#include "platform/File.h"

namespace NM2VIndexer {

int ProbeStream(const std::u16string& path, double& timeBase) {
    QETPlatform::File file = QETPlatform::File::OpenForRead(path);
    if (!file.IsOpen()) return 1;

    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[kProbeSize]);
    if (!buffer) return 1;

    OffsetTable offsets;
    PtsTable pts;
    TemporalReferenceTable temporalReferences;
    GroupLengthTable groupLengths;
    ScanState state(offsets, pts, temporalReferences, groupLengths);

    const std::int64_t got = file.ReadAt(buffer.get(), kProbeSize, 0);
    if (got <= 0) return 1;

    state.pieceData = buffer.get();
    state.pieceLength = static_cast<std::uint32_t>(got);
    state.pieceOffset = 0;
    ScanChunk(state);
    FinishScan(state);
    buffer.reset();

    if (pts.Length() >= 1) timeBase = pts[0];
    return 0;
}

}  // namespace NM2VIndexer
