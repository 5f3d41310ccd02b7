// The coding of an elementary stream from the stream_type of a PMT or a
// program stream map and the descriptors beside it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "demux/StreamCatalog.h"

namespace QETDemux {

// descriptors[0 .. length-1]: the ES_info descriptors of the stream.
// bluray: a Blu-ray (HDMV) program, whose user-private types are LPCM, AC-3,
// DTS and the like.
StreamCodec CodecOfStreamType(std::uint8_t streamType, const std::uint8_t* descriptors, std::size_t length,
                              bool bluray) noexcept;

// Whether the descriptors hold a registration descriptor with this
// four-character format_identifier.
bool HasRegistration(const std::uint8_t* descriptors, std::size_t length, const char (&format)[5]) noexcept;

}  // namespace QETDemux
