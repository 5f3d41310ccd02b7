/*
 * Steps from one start code prefix to the next until the byte behind it is 0xB9 or above, passing
 * video codes over.
 */
#include "demux/ProgramElements.h"

#include "syntax/StartCodes.h"

namespace QETDemux {

std::size_t FindSystemStartCode(const std::uint8_t* p, std::size_t from, std::size_t n) noexcept {
    for (std::size_t i = QETSyntax::FindStartCodePrefix(p, from, n); i < n;
         i = QETSyntax::FindStartCodePrefix(p, i + 1, n))
        if (p[i + 3] >= kProgramEndCode) return i;
    return n;
}

}  // namespace QETDemux
