// What tells one version of a file from another.  A file rewritten in place
// keeps its device and inode, so its size, its modification time (in
// nanoseconds) and a hash of its first and last 64 KiB come with them.  A
// change that keeps all five (same size, same time, same ends) goes unseen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/File.h"

namespace QETPlatform {

// Bytes hashed at each end of the file; a file of up to twice this is hashed
// whole, once.
inline constexpr std::uint64_t kIdentityHashSpan = 65536;

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::uint64_t contentHash = 0;

    bool operator==(const FileIdentity&) const = default;
    // Device, inode, size and modification time: what fstat tells.
    bool SameStat(const FileIdentity& o) const {
        return device == o.device && inode == o.inode && size == o.size && modifiedNs == o.modifiedNs;
    }
};

// The stat part of an open file (contentHash 0); nothing when fstat fails.
std::optional<FileIdentity> StatIdentity(const File& file);
// The whole identity of an open file, or of the file at path; nothing when it
// cannot be stat'ed or read.
std::optional<FileIdentity> ReadFileIdentity(File& file);
std::optional<FileIdentity> ReadFileIdentity(const std::u16string& path);

// A short form for the names of shared objects: 16 hex digits of a hash of
// all five fields.
std::u16string IdentityTag(const FileIdentity& identity);

// The text form "DEVICE INODE SIZE MODIFIED_NS HASH" (decimal, the hash as 16
// hex digits) and back; parsing takes exactly that form, with single spaces.
std::string FormatFileIdentity(const FileIdentity& identity);
std::optional<FileIdentity> ParseFileIdentity(std::string_view text);

// What differs between two identities, in a few words ("another size",
// "another modification time", ...), for a refusal; empty when they are equal.
std::string IdentityDifference(const FileIdentity& expected, const FileIdentity& found);

}  // namespace QETPlatform
