// Reading files named by UTF-16 paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace QETPlatform {

// UTF-16 -> UTF-8 for the file system.  Lossless for every valid UTF-16
// string; an unpaired surrogate is kept as its three-byte generalised form.
std::string Utf16ToUtf8(const std::u16string& text);
std::u16string Utf8ToUtf16(const std::string& text);

// A read-only file descriptor, closed on destruction.  Opening accepts only
// regular files: a directory, FIFO or device fails at once (never blocks).
class File {
public:
    File() = default;
    ~File();
    File(File&& o) noexcept;
    File& operator=(File&& o) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // errno-style code in *error on failure (0 on success).
    static File OpenForRead(const std::u16string& path, int* error = nullptr);
    static File OpenForRead(const std::string& utf8Path, int* error = nullptr);

    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }

    // Reads up to n bytes at the current position, retrying short reads until
    // n bytes or the end of the file; returns the count, or -1 on error.
    std::int64_t Read(void* buffer, std::size_t n);
    // Same at an absolute offset; does not move the current position.
    std::int64_t ReadAt(void* buffer, std::size_t n, std::uint64_t offset);
    bool Seek(std::uint64_t offset);
    bool Size(std::uint64_t* size) const;
    void Close();

private:
    explicit File(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace QETPlatform
