/*
 * Serves the video elementary stream inside a container file by pulling: FillBuffer copies from
 * chunk_, and when that runs out Refill reads a step of the file, pushes it through the demuxer
 * and has the new bytes searched for pictures to pair with PES time stamps. Three kinds of
 * position are in play: file offsets, positions in the demuxed stream since the last restart, and
 * the caller's positions, which count from handedStart_. Each restart begins the last two again at
 * zero, so stamps from before a seek are discarded with it.
 */
#include "delivery/DemuxFileReader.h"

#include <algorithm>
#include <cstring>

#include "QETm2vFile3/ComPtr.h"
#include "media/ComponentRegistry.h"

namespace QETDelivery {

namespace {

// File bytes demuxed at a time.
constexpr std::size_t kDemuxStep = 64 * 1024;

constexpr std::uint8_t kSequenceHeader[4] = {0x00, 0x00, 0x01, 0xB3};

// Head bytes read at most to learn what the video belongs to.
constexpr std::uint64_t kProgramSearchBytes = 1u << 20;

// Stamped pictures kept for a reader that does not ask for them.
constexpr std::size_t kMaxStamps = 4096;

}  // namespace

CDemuxFileReader::CDemuxFileReader(std::unique_ptr<QETDemux::CDemuxer> demuxer) : demuxer_(std::move(demuxer)) {}

CDemuxFileReader::~CDemuxFileReader() { Close(); }

int CDemuxFileReader::Open(const std::u16string& fileName) {
    Close();
    if (!demuxer_) return 1;
    QETPlatform::File f = QETPlatform::File::OpenForRead(fileName);
    if (!f.IsOpen()) return 1;
    std::uint64_t size = 0;
    if (!f.Size(&size)) return 1;
    try {
        step_.resize(kDemuxStep);
    } catch (const std::bad_alloc&) {
        return 1;
    }
    // The file moves into the member before Watch, which keeps a pointer to what it is given; a
    // pointer to the local would dangle.
    file_ = std::move(f);
    if (!Watch(file_)) {
        Close();
        return 1;
    }
    size_ = size;
    try {
        LearnProgram();
    } catch (const std::bad_alloc&) {
        Close();
        return 1;
    }
    Restart(0, false);
    return 0;
}

// Stops after 1 MiB, which is 16 full steps, or when a read gives nothing. Open succeeds even if
// the program is still unknown then. The stream bytes produced here are thrown away, and the
// Restart that follows in Open begins again at offset 0.
void CDemuxFileReader::LearnProgram() {
    QETDemux::EsChunk ignored;
    for (std::uint64_t at = 0; at < kProgramSearchBytes && !demuxer_->ProgramKnown();) {
        const std::int64_t got = file_.ReadAt(step_.data(), step_.size(), at);
        if (got <= 0) return;
        ignored.Clear();
        demuxer_->Push(step_.data(), static_cast<std::size_t>(got), ignored);
        at += static_cast<std::uint64_t>(got);
    }
}

void CDemuxFileReader::Restart(std::uint64_t p, bool midStream) {
    demuxer_->Reset(p, midStream);
    filePosition_ = p;
    fileEnded_ = false;
    chunk_.Clear();
    chunkPosition_ = 0;
    chunkStart_ = 0;
    handedStart_ = 0;
    dropping_ = false;
    openPes_.clear();
    // 0xFF cannot be part of a start code prefix, so zeros from before the seek never combine with
    // the first new bytes.
    before1_ = before2_ = 0xFF;
    codeDue_ = false;
    inHeaders_ = false;
    stamps_.clear();
}

// Pairs a picture with the last PES packet that starts at or before its access unit. With packets
// at 0 and 2000, a sequence header at 1990 and the picture code at 2100, the unit starts at 1990,
// so the picture takes the stamp of packet 0, and the stamp of 2000 waits for the next unit.
void CDemuxFileReader::OnStartCode(std::uint64_t at, std::uint8_t code) {
    if (code == 0xB3 || code == 0xB8) {
        if (!inHeaders_) unitStart_ = at;
        inHeaders_ = true;
        return;
    }
    if (code == 0xB7) inHeaders_ = false;
    if (code != 0x00) return;
    const std::uint64_t unit = inHeaders_ ? unitStart_ : at;
    inHeaders_ = false;
    auto holder =
        std::find_if(openPes_.rbegin(), openPes_.rend(), [unit](const PesStart& p) { return p.from <= unit; });
    if (holder == openPes_.rend()) return;
    if (holder->stamped) {
        if (stamps_.size() == kMaxStamps) stamps_.pop_front();
        stamps_.push_back({at, holder->pts});
        // A second picture beginning in the same packet gets no stamp.
        holder->stamped = false;
    }
    // holder.base() - 1 is the holder itself, so only older packets go; the holder stays for units
    // that may still begin in it.
    openPes_.erase(openPes_.begin(), holder.base() - 1);
}

void CDemuxFileReader::NoteTimeStamps(std::uint64_t from) {
    for (const QETDemux::PayloadRun& run : chunk_.runs) {
        // (A push may have lengthened a run the last one gave.)
        if (run.esOffset + run.length <= from) continue;
        const std::uint64_t begin = std::max(run.esOffset, from);
        // A run that began before `from` was registered by an earlier call, so only its new bytes
        // are searched.
        if (run.pesStart && run.esOffset >= from) {
            if (openPes_.size() == kMaxStamps) openPes_.pop_front();
            openPes_.push_back({run.esOffset, run.hasPts, run.pts});
        }
        const std::uint8_t* bytes = chunk_.bytes.data() + (begin - chunkStart_);
        const std::size_t n = static_cast<std::size_t>(run.esOffset + run.length - begin);
        if (codeDue_) {
            codeDue_ = false;
            OnStartCode(codeDueAt_, bytes[0]);
        }
        for (std::size_t i = 0; i < n;) {
            const void* hit = std::memchr(bytes + i, 0x01, n - i);
            if (!hit) break;
            const std::size_t k = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - bytes);
            // A prefix may straddle runs. If one run ends in 00 00 and the next, at 500, begins 01
            // B3, then k is 0, both zeros come from before1_ and before2_, and the code is placed
            // at 498.
            const std::uint8_t z1 = k >= 1 ? bytes[k - 1] : before1_;
            const std::uint8_t z2 = k >= 2 ? bytes[k - 2] : k == 1 ? before1_ : before2_;
            if (z1 == 0 && z2 == 0) {
                const std::uint64_t at = begin + k - 2;
                if (k + 1 < n) {
                    OnStartCode(at, bytes[k + 1]);
                } else {
                    codeDue_ = true;
                    codeDueAt_ = at;
                }
            }
            i = k + 1;
        }
        // before2_ is set first because a run of one byte shifts the old before1_ into it.
        before2_ = n >= 2 ? bytes[n - 2] : before1_;
        before1_ = bytes[n - 1];
    }
}

// If the first header lay 300 bytes into the demuxed stream, position 40 means 340 there. Earlier
// stamps, including those of dropped bytes, are discarded on the way, and a match is used up, so
// asking twice gives false.
bool CDemuxFileReader::PictureTimeStamp(std::uint64_t position, std::uint64_t* pts) {
    const std::uint64_t at = handedStart_ + position;
    while (!stamps_.empty() && stamps_.front().position < at) stamps_.pop_front();
    if (stamps_.empty() || stamps_.front().position != at) return false;
    *pts = stamps_.front().pts;
    stamps_.pop_front();
    return true;
}

// Loops because a step of the file may hold no video bytes. A failed read is treated like the end
// of the file, and Finish may still release bytes, so the last successful call can be the one that
// ends the file.
bool CDemuxFileReader::Refill() {
    if (fileEnded_) return false;
    // What was handed on goes; what was not stays in front.
    chunk_.bytes.erase(chunk_.bytes.begin(), chunk_.bytes.begin() + static_cast<std::ptrdiff_t>(chunkPosition_));
    chunk_.runs.clear();
    chunkStart_ += chunkPosition_;
    chunkPosition_ = 0;
    const std::size_t before = chunk_.bytes.size();
    while (chunk_.bytes.size() == before && !fileEnded_) {
        const std::int64_t got = file_.IsOpen() ? file_.ReadAt(step_.data(), step_.size(), filePosition_) : -1;
        // Taken before the push: the stream position its first new byte will have. With
        // chunkStart_ 1497 and 3 bytes kept, that is 1500.
        const std::uint64_t noted = chunkStart_ + chunk_.bytes.size();
        if (got <= 0) {
            demuxer_->Finish(chunk_);
            fileEnded_ = true;
        } else {
            filePosition_ += static_cast<std::uint64_t>(got);
            demuxer_->Push(step_.data(), static_cast<std::size_t>(got), chunk_);
        }
        NoteTimeStamps(noted);
    }
    return chunk_.bytes.size() > before;
}

// Without a hit, the last three bytes are kept: of 100 bytes searched, chunkPosition_ becomes 97.
// handedStart_ is set wherever dropping ends, since the caller counts from there.
void CDemuxFileReader::DropToSequenceHeader() {
    while (dropping_) {
        const std::uint8_t* begin = chunk_.bytes.data() + chunkPosition_;
        const std::size_t available = chunk_.bytes.size() - chunkPosition_;
        const void* hit = available >= sizeof kSequenceHeader
                              ? memmem(begin, available, kSequenceHeader, sizeof kSequenceHeader)
                              : nullptr;
        if (hit) {
            chunkPosition_ += static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - begin);
            handedStart_ = chunkStart_ + chunkPosition_;
            dropping_ = false;
            return;
        }
        // The last bytes may begin a start code that the next step completes.
        if (available > sizeof kSequenceHeader - 1) chunkPosition_ = chunk_.bytes.size() - (sizeof kSequenceHeader - 1);
        if (!Refill()) {
            // No header before the end: nothing of this entry can be decoded.
            chunkPosition_ = chunk_.bytes.size();
            handedStart_ = chunkStart_ + chunkPosition_;
            dropping_ = false;
        }
    }
}

std::uint32_t CDemuxFileReader::FillBuffer(BYTE* bytes, std::uint32_t n) {
    std::uint32_t got = 0;
    if (file_.IsOpen()) {
        try {
            DropToSequenceHeader();
            while (got < n) {
                if (chunkPosition_ == chunk_.bytes.size() && !Refill()) break;
                const std::size_t take = std::min<std::size_t>(n - got, chunk_.bytes.size() - chunkPosition_);
                std::memcpy(bytes + got, chunk_.bytes.data() + chunkPosition_, take);
                chunkPosition_ += take;
                got += static_cast<std::uint32_t>(take);
            }
        } catch (const std::bad_alloc&) {
            // What was read so far goes out; the next read tries again.
        }
    }
    return got;
}

int CDemuxFileReader::Seek(std::uint64_t p) {
    if (!file_.IsOpen() || p >= size_) return 1;
    Restart(p, false);
    return 0;
}

int CDemuxFileReader::SeekEntry(std::uint64_t p) {
    if (!file_.IsOpen() || p >= size_) return 1;
    Restart(p, true);
    // Must follow Restart, which clears the flag.
    dropping_ = true;
    return 0;
}

int CDemuxFileReader::Close() {
    size_ = 0;
    filePosition_ = 0;
    Unwatch();
    file_.Close();
    chunk_.Clear();
    chunkPosition_ = 0;
    return 0;
}

}  // namespace QETDelivery
