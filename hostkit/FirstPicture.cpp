#include "hostkit/FirstPicture.h"

#include <cstdint>
#include <fstream>
#include <vector>

namespace QETHostKit {

namespace {

// A first picture lies well inside this: after a sequence header, its
// extensions, a group header, and whatever a container puts in front.
constexpr std::size_t kLookAhead = std::size_t(1) << 20;
// Enough to reach the picture coding extension behind a picture header.
constexpr std::size_t kHeaderReach = 256;

}  // namespace

std::optional<PictureCoding> ReadFirstPictureCoding(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> buf(kLookAhead);
    in.read(reinterpret_cast<char*>(buf.data()), static_cast<std::streamsize>(buf.size()));
    buf.resize(static_cast<std::size_t>(in.gcount()));
    for (std::size_t i = 0; i + 4 <= buf.size(); ++i) {
        if (buf[i] != 0 || buf[i + 1] != 0 || buf[i + 2] != 1 || buf[i + 3] != 0) continue;
        const std::size_t reach = std::min(kHeaderReach, buf.size() - i - 4);
        return ReadPictureCoding(buf.data() + i + 4, reach);
    }
    return std::nullopt;
}

// A field picture shows its own field first; a frame says which in its flags.
const char* FieldOrderName(const PictureCoding& first) {
    if (first.structure == PictureCoding::kTopField) return "tff";
    if (first.structure == PictureCoding::kBottomField) return "bff";
    if (first.progressiveFrame) return "progressive";
    return first.topFieldFirst ? "tff" : "bff";
}

}  // namespace QETHostKit
