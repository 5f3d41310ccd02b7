// One open file: the library's reader object behind the qetm2v.Reader class.
// Every call takes the object's own mutex with the GIL released, so two
// Python threads may share a reader and other threads run while it decodes.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Frame.h"
#include "QETm2vFile3.h"
#include "hostkit/ContainerFacts.h"
#include "hostkit/VideoFormatFacts.h"

namespace qetpy {

// One row of Reader.entries.
struct EntryRecord {
    std::int64_t offset;
    double pts_ms;
    double time_ms;
};

struct OpenOptions {
    pybind11::object progress;
    int threads = 0;
    int scanPauseMs = 0;
    // The caller's document, alive while the reader opens.
    std::optional<std::string_view> settings;
    // "auto", "coded", "honour" or "film"; none: auto (film for a stream at
    // least 95 % in 3:2 cadence, else coded, as the scan finds it).
    std::optional<std::string> pulldown;
    // The container's video stream to serve (a PID or stream_id); 0: the first.
    long stream = 0;
    // Through the hosts' index cache (hostkit/CachedOpening.h).
    bool cache = true;
};

class Reader {
public:
    // Opens path; raises qetm2v.Error / Cancelled (or what progress raised).
    Reader(std::string path, OpenOptions options);
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    void Close();
    bool Closed() const { return !open_; }
    const std::string& Path() const { return path_; }
    const std::string& Pulldown() const { return pulldown_; }
    // The mode it was asked for before it opened (auto stays auto), by which
    // its shared index goes.
    const std::string& AskedPulldown() const { return askedPulldown_; }

    double DurationMs() const { return duration_; }
    double TimeBaseMs() const { return timeBase_; }
    int Width() const { return format_ ? static_cast<int>(format_->width) : 0; }
    int Height() const { return format_ ? static_cast<int>(format_->height) : 0; }
    // The format object of `qetm2v info --json`, with its container object
    // under "container", as JSON text.
    std::string FormatJson() const;
    pybind11::array_t<EntryRecord> Entries() const;
    std::string IndexSource() const;
    // "shared", or "private" with the reason and, when it was a builder that
    // made no progress, that builder's process id (else 0).
    const std::string& Sharing() const { return sharing_; }
    const std::string& SharingReason() const { return sharingReason_; }
    long BuilderPid() const { return builderPid_; }

    // The whole picture showing at t ms (its own start time and duration), or
    // nothing when t is outside [0, duration) or the stream ends before it.
    std::optional<Frame> FrameAt(double t);

    // Pictures of sequential reading, counted from 0; -1 when the index has
    // no picture numbers (restored from a document without them).
    long long PictureCount() const { return pictureCount_; }
    // Picture n, whole, at its own start: read on when it is the next one,
    // else the library's SeekPicture.  Nothing when there is no picture n.
    std::optional<Frame> Picture(long long n);

    // The library's own moves: Seek in a mode, ReadVideo, SkipVideo.
    void Seek(double t, qetseek::SeekMode mode);
    std::optional<Frame> Read();
    void Skip(double ms);
    double PositionMs();

    std::string ExportSettings();

    // The reader's damage tally (see hostkit/DamageTally.h) as a dict, and
    // its facts in the tool's words.
    pybind11::dict Damage();
    std::string DamageText();

    // Runs fn on the library's reader under the object's mutex (the GIL
    // released by the caller): for opening part readers like it.
    void WithLibraryReader(const std::function<void(Im2vFile3*)>& fn);

    static bool IsM2v(const std::string& path);

private:
    void EnsureOpen() const;
    std::optional<Frame> FrameAtLocked(double t);
    // The next picture ReadVideo delivers, with its number when known;
    // nothing at the end of the stream.
    std::optional<Frame> ReadFrameLocked();
    long long NextNumberLocked();

    std::string path_;
    std::string pulldown_;
    std::string askedPulldown_;
    ComPtr<Im2vFile3> reader_;
    std::mutex mutex_;
    bool open_ = false;
    // False while a shortened picture may be pending (after an exact seek or
    // a skip): r[n] then asks the library rather than take the next picture.
    bool aligned_ = false;
    // The number of the picture ReadVideo delivers next, known from the one
    // read last; -1 after a move that no read followed.
    long long nextNumber_ = -1;
    double duration_ = 0.0;
    double timeBase_ = 0.0;
    LONG indexSource_ = QET_INDEX_NONE;
    std::string sharing_ = "shared";
    std::string sharingReason_;
    long builderPid_ = 0;
    std::optional<QETHostKit::VideoFormatFacts> format_;
    std::optional<QETHostKit::ContainerFacts> container_;
    ComPtr<IQETm2vContainerInspect> containerInspect_;  // for each picture's pts; null for an older library
    ComPtr<IQETm2vPictureAccess> pictures_;             // null for a library without numbers
    long long pictureCount_ = -1;
    std::vector<EntryRecord> entries_;
};

}  // namespace qetpy
