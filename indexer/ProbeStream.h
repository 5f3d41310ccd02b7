// The open-time look at the head of a file for the presentation time of its
// first random-access entry, the reader's time base.
#pragma once

#include <cstdint>
#include <string>

#include "demux/ContainerKind.h"

namespace NM2VIndexer {

// Bytes the probe reads from the start of the file, at most.
inline constexpr std::uint32_t kProbeSize = 41943040;

// Reads the head of the file until its first entry is known, never past
// kProbeSize bytes.  0 when the head was read and scanned, 1 when the file
// could not be opened, the buffer could not be had, nothing was read or a
// read failed before the entry was found.  timeBase (ms) is written only
// when an entry was found.  selection: the container the video is carried in.
int ProbeStream(const std::u16string& path, double& timeBase, const QETDemux::VideoSelection& selection = {});

}  // namespace NM2VIndexer
