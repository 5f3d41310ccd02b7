// Which headers a compressed frame carries before its picture's own start
// code.  An intra picture behind a sequence header is where decoding can
// begin: a random-access entry, as the index has it (a group header may come
// between them, or none).
#pragma once

#include <cstddef>
#include <cstdint>

namespace qetm2v {

struct HeadersBefore {
    bool sequence = false;
    bool group = false;
};

HeadersBefore ReadHeadersBefore(const std::uint8_t* data, std::size_t length);

}  // namespace qetm2v
