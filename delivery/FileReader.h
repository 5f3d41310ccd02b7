// Sequential, repositionable reading of the media file in pieces, each piece
// in a fresh media buffer ready for the stream parser.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "QETm2vFile3/MediaInterfaces.h"
#include "platform/File.h"
#include "platform/FileIdentity.h"

namespace QETDelivery {

class IFileReader {
public:
    virtual ~IFileReader() = default;
    // 0 on success, 1 when the file cannot be opened.
    virtual int Open(const std::u16string& fileName) = 0;
    // Reads up to n bytes at the reader's position into a new buffer whose
    // valid length is the count read.  0 when done (short or empty reads
    // included), 1 for a missing out pointer, else the buffer's creation failure.
    virtual HRESULT Read(IMediaData** buffer, std::uint32_t n) = 0;
    // 0 on success, 1 when no file is open or p is not inside the file.
    virtual int Seek(std::uint64_t p) = 0;
    // Seek to the random-access entry at offset p: the next read starts with
    // its sequence header.  In an elementary stream the entry's offset is
    // that header's; a container reader starts at the packet and drops what
    // comes before the header.
    virtual int SeekEntry(std::uint64_t p) { return Seek(p); }
    // The container time stamp (90 kHz) of the picture whose start code lies
    // at `position` of the stream read since the last seek: the stamp of the
    // PES packet in which that picture is the first to begin.  False when
    // there is none (and always for an elementary stream).  Positions are
    // asked in increasing order.
    virtual bool PictureTimeStamp(std::uint64_t /*position*/, std::uint64_t* /*pts*/) { return false; }
    virtual int Close() = 0;
    virtual std::uint64_t GetSize() = 0;
    // What the file was when opened (device, inode, size, modification
    // time), and whether it has become another file since: rewritten in
    // place, or touched.  A file only cut short or grown, whose head (its
    // first 64 KiB, or all it had) is still the one opened, is the same file,
    // of which what remains is read.  One fstat per call; the head is read
    // again only when the size changed.
    virtual QETPlatform::FileIdentity OpenedAs() = 0;
    virtual bool Changed() = 0;
    virtual LONG AddRef() = 0;
    // Deletes the reader when the count falls to 0 or below.
    virtual LONG Release() = 0;
};

// What every reader shares: the counted lifetime, a Read that makes the
// buffer and has the reader fill it, and the look at whether the file it
// holds open is still what it opened.
class CFileReaderBase : public IFileReader {
public:
    HRESULT Read(IMediaData** buffer, std::uint32_t n) final;
    LONG AddRef() override { return ++refCount_; }
    LONG Release() override;
    QETPlatform::FileIdentity OpenedAs() override { return opened_; }
    bool Changed() override;

protected:
    // Up to n bytes from the reader's position into bytes; the count put
    // there (fewer only at the end, or when a read fails).
    virtual std::uint32_t FillBuffer(BYTE* bytes, std::uint32_t n) = 0;
    // file (a member of the reader, open) is what Changed looks at from now
    // on; false when it cannot be stat'ed or its head read.
    bool Watch(QETPlatform::File& file);
    void Unwatch() noexcept {
        watched_ = nullptr;
        opened_ = {};
        std::vector<std::uint8_t>().swap(head_);
    }

private:
    LONG refCount_ = 1;
    QETPlatform::File* watched_ = nullptr;
    QETPlatform::FileIdentity opened_;
    std::vector<std::uint8_t> head_;  // the file's first bytes as opened
};

class CFileReader final : public CFileReaderBase {
public:
    CFileReader() = default;
    ~CFileReader() override;
    CFileReader(const CFileReader&) = delete;
    CFileReader& operator=(const CFileReader&) = delete;

    int Open(const std::u16string& fileName) override;
    int Seek(std::uint64_t p) override;
    int Close() override;
    std::uint64_t GetSize() override { return size_; }

    // Where the next read starts.
    std::uint64_t Position() const { return position_; }

protected:
    std::uint32_t FillBuffer(BYTE* bytes, std::uint32_t n) override;

private:
    QETPlatform::File file_;
    std::uint64_t size_ = 0;
    std::uint64_t position_ = 0;
};

}  // namespace QETDelivery
