/*
 * Builds the names by which separate processes find the same shared objects. MakeShareMemNames
 * splits the path, hashes directory and extension, keeps the base name readable and formats four
 * names that differ only in their prefix; ScopedObjectName then turns such a name into an object
 * name. Processes meet only if their names are equal, so a change to the hash or the format cuts
 * new processes off from those already running.
 */
#include "storage/ShareMemNames.h"

#include <cstdio>

#include "platform/File.h"
#include "platform/UserScope.h"

namespace QETStorage {

namespace {
constexpr std::u16string_view kLocalPrefix = u"Local\\";

void AppendAscii(std::u16string& out, const char* text) {
    // Going through unsigned char keeps a byte of 0x80 or more from being sign-extended.
    for (; *text; ++text) out += static_cast<char16_t>(static_cast<unsigned char>(*text));
}
}  // namespace

// Empty text gives 0, and h wraps at 32 bits. For "ab", x and h are first 0x61; then x is 0x03 and
// h is (0xC2 ^ 0x61) + 0x03 = 0xA6.
std::uint32_t NameHash(std::u16string_view text) noexcept {
    std::uint16_t x = 0;
    std::uint32_t h = 0;
    for (char16_t c : text) {
        x = static_cast<std::uint16_t>(x ^ c);
        h = ((h << 1) ^ h) + x;
    }
    return h;
}

SplitPath SplitMediaPath(std::u16string_view path) {
    SplitPath parts;
    const std::size_t slash = path.rfind(u'/');
    const std::size_t nameStart = slash == std::u16string_view::npos ? 0 : slash + 1;
    parts.directory = std::u16string(path.substr(0, nameStart));
    const std::u16string_view name = path.substr(nameStart);
    // Searching only the last component keeps dots in directories out: "/a.b/clip.mkv" gives
    // "/a.b/", "clip" and ".mkv". A name like ".hidden" is all extension, with an empty base name.
    const std::size_t dot = name.rfind(u'.');
    if (dot == std::u16string_view::npos) {
        parts.baseName = std::u16string(name);
    } else {
        parts.baseName = std::u16string(name.substr(0, dot));
        parts.extension = std::u16string(name.substr(dot));
    }
    return parts;
}

std::u16string FormatShareMemName(std::u16string_view prefix, std::uint32_t storageId, std::u16string_view baseName,
                                  std::uint32_t directoryHash, std::int64_t count, std::uint32_t extensionHash,
                                  std::u16string_view userName) {
    std::u16string name(kLocalPrefix);
    name += prefix;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%u_", storageId);
    AppendAscii(name, buffer);
    name += baseName;
    // Six digits are a minimum: 500 becomes "0001f4", while a large hash prints all eight. Counts
    // up to 0xFFFFFFFF need at most 27 characters, which fits the buffer.
    std::snprintf(buffer, sizeof buffer, "_%06x_%06llx_%06x", directoryHash, static_cast<unsigned long long>(count),
                  extensionHash);
    AppendAscii(name, buffer);
    name += userName;
    return name;
}

ShareMemNames MakeShareMemNames(std::u16string_view path, std::int64_t count, std::uint32_t storageId,
                                std::u16string_view userName, std::u16string_view variant) {
    const SplitPath parts = SplitMediaPath(path);
    const std::uint32_t dirHash = NameHash(parts.directory);
    const std::uint32_t extHash = NameHash(parts.extension);
    std::u16string name(variant);
    if (!variant.empty()) name.push_back(u'_');
    name += parts.baseName;
    const auto named = [&](std::u16string_view prefix) {
        return FormatShareMemName(prefix, storageId, name, dirHash, count, extHash, userName);
    };
    return {named(u"qet_mutex"), named(u"qet_storage"), named(u"qet_builder"), named(u"qet_openers")};
}

const std::u16string& ShareMemUserName() {
    // Looked up once per process, so all its names carry the same user name.
    static const std::u16string name = QETPlatform::Utf8ToUtf16(QETPlatform::CurrentUserName());
    return name;
}

std::string ScopedObjectName(std::u16string_view name) {
    if (name.substr(0, kLocalPrefix.size()) != kLocalPrefix) return {};
    return QETPlatform::Utf16ToUtf8(std::u16string(name.substr(kLocalPrefix.size())));
}

}  // namespace QETStorage
