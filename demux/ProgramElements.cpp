#include "demux/ProgramElements.h"

#include "syntax/StartCodes.h"

namespace QETDemux {

Element ReadElement(const std::uint8_t* p, std::size_t n) noexcept {
    Element e;
    e.size = 4;
    if (n < 4) return e;
    if (!IsSystemStartCode(p)) {
        e.kind = ElementKind::Invalid;
        return e;
    }
    e.code = p[3];
    if (e.code == kProgramEndCode) {
        e.kind = ElementKind::EndCode;
        e.size = 4;
        return e;
    }
    if (e.code != kPackStartCode) {
        e.size = 6;
        if (n < 6) return e;
        e.kind = ElementKind::Packet;
        e.size = 6 + (std::uint32_t(p[4]) << 8 | p[5]);
        return e;
    }
    e.size = 5;
    if (n < 5) return e;
    if ((p[4] & 0xF0) == 0x20) {
        e.size = 12;
        if (n < 12) return e;
        e.kind = ElementKind::Pack;
        e.mpeg1 = true;
        return e;
    }
    if ((p[4] & 0xC0) != 0x40) {
        e.kind = ElementKind::Invalid;
        return e;
    }
    e.size = 14;
    if (n < 14) return e;
    const std::uint32_t stuffing = p[13] & 0x07;
    e.size = 14 + stuffing;
    if (n < e.size) return e;
    e.kind = ElementKind::Pack;
    e.size = 14;
    while (e.size < 14 + stuffing && p[e.size] == 0xFF) ++e.size;
    e.badStuffing = e.size != 14 + stuffing;
    return e;
}

std::size_t FindSystemStartCode(const std::uint8_t* p, std::size_t from, std::size_t n) noexcept {
    for (std::size_t i = QETSyntax::FindStartCodePrefix(p, from, n); i < n;
         i = QETSyntax::FindStartCodePrefix(p, i + 1, n))
        if (p[i + 3] >= kProgramEndCode) return i;
    return n;
}

}  // namespace QETDemux
