// The open-time look at the head of a file for the presentation time of its
// first random-access entry, the reader's time base.
#pragma once

#include <cstdint>
#include <string>

#include "demux/ContainerKind.h"
#include "platform/ErrorCode.h"

namespace NM2VIndexer {

using QETPlatform::ErrorCode;

// Bytes the probe reads from the start of the file, at most.
inline constexpr std::uint32_t kProbeSize = 41943040;

// Reads the head of the file until its first entry is known, never past
// kProbeSize bytes.  None when the head was read and scanned; FileAccess when
// the file could not be opened or a read failed before the entry was found,
// StreamClosed when it holds nothing, Memory when the buffers could not be
// had.  timeBase (ms) is written only when an entry was found.  selection:
// the container the video is carried in.
ErrorCode ProbeStream(const std::u16string& path, double& timeBase, const QETDemux::VideoSelection& selection = {});

}  // namespace NM2VIndexer
