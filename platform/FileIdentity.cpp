/*
 * Fingerprints an open file and converts the result between its in-memory, text and short-tag
 * forms. fstat fills the first four fields, then a hash of the file's ends, read through the same
 * descriptor, completes the record. The text form parses back to an equal record, while the tag is
 * one-way. A failure to stat, read or parse gives an empty optional, not a partly filled record.
 */
#include "platform/FileIdentity.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <vector>

#include "platform/Hash64.h"

namespace QETPlatform {

std::optional<FileIdentity> StatIdentity(const File& file) {
    struct stat st {};
    if (!file.IsOpen() || ::fstat(file.Fd(), &st) != 0) return std::nullopt;
    FileIdentity id;
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.inode = static_cast<std::uint64_t>(st.st_ino);
    id.size = static_cast<std::uint64_t>(st.st_size);
    id.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return id;
}

std::optional<FileIdentity> ReadFileIdentity(File& file) {
    std::optional<FileIdentity> id = StatIdentity(file);
    if (!id) return std::nullopt;
    // The two ends, or the whole file when they would overlap.
    const std::uint64_t head = std::min(id->size, kIdentityHashSpan);
    // The tail starts no earlier than the head ends, so no byte is hashed twice. For 200000 bytes
    // the tail starts at 134464; for 100000 it would start at 34464, so it moves up to 65536 and
    // the two reads cover the whole file. The inner test keeps the unsigned subtraction from
    // wrapping on short files.
    const std::uint64_t tailStart = std::max(head, id->size > kIdentityHashSpan ? id->size - kIdentityHashSpan : 0);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(head + (id->size - tailStart)));
    // A smaller count means that the file shrank after fstat, and -1 a read error; both refuse the
    // identity.
    if (file.ReadAt(bytes.data(), head, 0) != static_cast<std::int64_t>(head)) return std::nullopt;
    const std::uint64_t tail = id->size - tailStart;
    if (tail > 0 && file.ReadAt(bytes.data() + head, tail, tailStart) != static_cast<std::int64_t>(tail))
        return std::nullopt;
    Hash64 hash;
    hash.Bytes(bytes.data(), bytes.size());
    id->contentHash = hash.Value();
    return id;
}

std::optional<FileIdentity> ReadFileIdentity(const std::u16string& path) {
    File file = File::OpenForRead(path);
    if (!file.IsOpen()) return std::nullopt;
    return ReadFileIdentity(file);
}

std::u16string IdentityTag(const FileIdentity& identity) {
    Hash64 hash;
    for (std::uint64_t field : {identity.device, identity.inode, identity.size,
                                static_cast<std::uint64_t>(identity.modifiedNs), identity.contentHash})
        hash.Word(field);
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, hash.Value());
    return std::u16string(text, text + 16);
}

std::string FormatFileIdentity(const FileIdentity& identity) {
    // The longest line is three numbers of 20 digits, a signed one of 20 characters, 16 hex digits
    // and four spaces: 101 bytes with the NUL.
    char text[128];
    std::snprintf(text, sizeof text, "%" PRIu64 " %" PRIu64 " %" PRIu64 " %" PRId64 " %016" PRIx64, identity.device,
                  identity.inode, identity.size, identity.modifiedNs, identity.contentHash);
    return text;
}

namespace {

// One field and the single space after it (none after the last).
template <class T>
bool TakeField(std::string_view& text, T* value, bool last, int base = 10) {
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, *value, base);
    if (ec != std::errc() || p == text.data()) return false;
    // from_chars takes a leading '-' for signed types only; no '+', no spaces.
    text.remove_prefix(static_cast<std::size_t>(p - text.data()));
    if (last) return text.empty();
    if (text.empty() || text[0] != ' ') return false;
    text.remove_prefix(1);
    // The next field must begin at once, so a doubled or trailing space fails here.
    return !text.empty() && text[0] != ' ';
}

}  // namespace

std::optional<FileIdentity> ParseFileIdentity(std::string_view text) {
    FileIdentity id;
    if (!TakeField(text, &id.device, false) || !TakeField(text, &id.inode, false) ||
        !TakeField(text, &id.size, false) || !TakeField(text, &id.modifiedNs, false))
        return std::nullopt;
    // The length is checked first because from_chars would also take fewer digits: a hash written
    // as 1f, without its leading zeros, is refused.
    if (text.size() != 16 || !TakeField(text, &id.contentHash, true, 16)) return std::nullopt;
    return id;
}

std::string IdentityDifference(const FileIdentity& expected, const FileIdentity& found) {
    if (expected.device != found.device || expected.inode != found.inode) return "another device or inode";
    if (expected.size != found.size) return "another size";
    if (expected.modifiedNs != found.modifiedNs) return "another modification time";
    if (expected.contentHash != found.contentHash) return "other contents";
    return {};
}

}  // namespace QETPlatform
