// Reading a container file as the elementary stream of its video: the file's
// bytes go through a demuxer, and each read hands on up to n bytes of the
// stream it gives.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "delivery/FileReader.h"
#include "demux/Demuxer.h"
#include "platform/File.h"

namespace QETDelivery {

class CDemuxFileReader final : public CFileReaderBase {
public:
    explicit CDemuxFileReader(std::unique_ptr<QETDemux::CDemuxer> demuxer);
    ~CDemuxFileReader() override;
    CDemuxFileReader(const CDemuxFileReader&) = delete;
    CDemuxFileReader& operator=(const CDemuxFileReader&) = delete;

    int Open(const std::u16string& fileName) override;
    // From the file offset p, a packet boundary, as from the start of a file.
    int Seek(std::uint64_t p) override;
    int SeekEntry(std::uint64_t p) override;
    bool PictureTimeStamp(std::uint64_t position, std::uint64_t* pts) override;
    int Close() override;
    // The container's size: what the stream's bit rate is judged by.
    std::uint64_t GetSize() override { return size_; }

protected:
    // A short fill only at the end of the file.
    std::uint32_t FillBuffer(BYTE* bytes, std::uint32_t n) override;

private:
    // Demuxes the next step of the file; false at its end (nothing came).
    bool Refill();
    // Drops stream bytes before the first sequence header start code.
    void DropToSequenceHeader();
    void Restart(std::uint64_t p, bool midStream);
    // Demuxes the head of the file until the demuxer knows which program its
    // video belongs to, so that a restart at any entry follows the program a
    // reading from the start follows.
    void LearnProgram();
    // Finds, in the stream demuxed from position `from` on, the picture
    // whose access unit each time-stamped PES packet begins.
    void NoteTimeStamps(std::uint64_t from);

    QETPlatform::File file_;
    std::uint64_t size_ = 0;
    std::uint64_t filePosition_ = 0;  // next file byte to demux
    bool fileEnded_ = false;          // the demuxer has seen the end of the file
    std::unique_ptr<QETDemux::CDemuxer> demuxer_;
    QETDemux::EsChunk chunk_;        // demuxed and not yet all handed on
    std::size_t chunkPosition_ = 0;  // bytes of chunk_ handed on
    std::uint64_t chunkStart_ = 0;   // demuxed-stream position of chunk_.bytes[0]
    std::uint64_t handedStart_ = 0;  // demuxed-stream position of the first byte handed on
    bool dropping_ = false;
    std::vector<std::uint8_t> step_;

    // The PES packets since the access unit found last, each with its stamp
    // while no access unit has begun in it.  An access unit begins at the
    // first of the sequence header, group header and picture start codes
    // before a picture; a stamp is the first one's to begin in its packet.
    struct PesStart {
        std::uint64_t from;
        bool stamped;
        std::uint64_t pts;
    };
    std::deque<PesStart> openPes_;
    // The start-code search across runs: the two bytes before the next one,
    // a prefix whose code byte is still to come, and the access unit open.
    std::uint8_t before1_ = 0xFF, before2_ = 0xFF;
    bool codeDue_ = false;
    std::uint64_t codeDueAt_ = 0;
    bool inHeaders_ = false;
    std::uint64_t unitStart_ = 0;
    void OnStartCode(std::uint64_t at, std::uint8_t code);
    struct StampedPicture {
        std::uint64_t position;  // of its picture start code, in the demuxed stream
        std::uint64_t pts;
    };
    std::deque<StampedPicture> stamps_;
};

}  // namespace QETDelivery
