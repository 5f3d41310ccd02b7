// A stream's video format and its container as JSON objects: the "format"
// and "container" of the tool's `info --json` and, parsed, the Python
// module's Reader.format, so the two hold the same keys and values.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>

#include "hostkit/ContainerFacts.h"
#include "hostkit/VideoFormatFacts.h"

namespace QETHostKit {

// {codec, profile, level, width, height, display_aspect, sample_aspect,
// frame_rate, frame_rate_num, frame_rate_den, frame_rate_exact: {num, den},
// chroma, interlaced, field_order, bitrate, file_bitrate, max_bitrate}; null
// for no format.
nlohmann::json VideoFormatJson(const std::optional<VideoFormatFacts>& facts);

// {kind, name, stream, streams: [{id, codec, stream_type}], continuity_errors,
// sync_losses, dropped_packets, first_pts}; stream null for a bare stream,
// the counts null when this reader did not scan.
nlohmann::json ContainerJson(const ContainerFacts& facts);

}  // namespace QETHostKit
