/*
 * Scans for 00 00 01 prefixes, noting B3 and B8 codes until a 00 code ends the walk.
 */
#include "tools/HeadersBefore.h"

namespace qetm2v {

HeadersBefore ReadHeadersBefore(const std::uint8_t* data, std::size_t length) {
    HeadersBefore h;
    for (std::size_t i = 0; i + 3 < length; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) continue;
        const std::uint8_t code = data[i + 3];
        if (code == 0x00) break;
        h.sequence = h.sequence || code == 0xB3;
        h.group = h.group || code == 0xB8;
        // With ++i, the scan resumes past the code byte.
        i += 3;
    }
    return h;
}

}  // namespace qetm2v
