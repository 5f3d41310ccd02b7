// What an open reader tells of the container its video comes from, read once
// through IQETm2vContainerInspect, for the tool's info and the Python format.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "QETm2vFile3.h"

namespace QETHostKit {

struct ContainerStreamFacts {
    long id = 0;  // PID or PES stream_id
    std::string codec;
    long streamType = 0;  // 0 when the container has no stream type for it
};

struct ContainerFacts {
    long kind = QET_CONTAINER_ELEMENTARY;
    long stream = 0;  // the stream served
    std::vector<ContainerStreamFacts> streams;
    // What the reader's own scan met; none when it did not scan (attached or restored).
    std::optional<long long> continuityErrors, syncLosses, droppedPackets;
    std::optional<long long> firstPts;  // 90 kHz

    bool IsContainer() const { return kind != QET_CONTAINER_ELEMENTARY; }
    std::string_view Tag() const { return qetcontainer::KindOf(kind).tag; }
    std::string_view Name() const { return qetcontainer::KindOf(kind).name; }
    // "PID 0x0100" or "stream 0xE0" (a private stream's substream as 0xBD80).
    std::string IdText(long id) const;
    // "MPEG-2 transport stream, video PID 0x0100"
    std::string Summary() const;
    // The other streams: "MPEG audio (PID 0x0101), AC-3 audio (PID 0x0102)"; "" when none.
    std::string OthersText() const;
};

// Nothing when the reader does not answer the interface.
std::optional<ContainerFacts> ReadContainerFacts(Im2vFile3* reader);

}  // namespace QETHostKit
