#include "Reader.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "Errors.h"
#include "ProgressSink.h"
#include "hostkit/BstrText.h"
#include "hostkit/CachedOpening.h"
#include "hostkit/DamageTally.h"
#include "hostkit/ErrorDescription.h"
#include "hostkit/FormatJson.h"
#include "hostkit/PulldownChoice.h"
#include "hostkit/ReaderCreation.h"
#include "hostkit/ReaderParams.h"

namespace py = pybind11;

namespace qetpy {

namespace {

// Times on the reader's timeline are sums of frame durations, so the same
// instant reached along two roads can differ in the last bits.
constexpr double kTimeSlackMs = 1e-3;
// A parameter an older library may not know: its failure is dropped along
// with the error object it left.
void SetOptionalParam(Im2vFile3* reader, std::u16string_view name, LONG value) {
    if (FAILED(QETHostKit::SetIntegerParam(reader, name, value))) QETHostKit::TakeErrorDescription();
}

}  // namespace

Reader::Reader(std::string path, OpenOptions options) : path_(std::move(path)) {
    ProgressSink sink(options.progress);
    std::optional<Failure> failure;
    {
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> lock(mutex_);
        QETHostKit::CachedOpening cached(options.cache ? QETHostKit::IndexCache::FromEnvironment() : std::nullopt,
                                         path_);
        HRESULT hr = QETHostKit::CreateReader(&reader_);
        if (SUCCEEDED(hr) && options.settings)
            hr = QETHostKit::SetTextParam(reader_.get(), qetparam::kSettingsXml.Wide(), *options.settings);
        if (SUCCEEDED(hr)) {
            pulldown_ = options.pulldown ? *options.pulldown : std::string(QETHostKit::kDefaultPulldown);
            askedPulldown_ = pulldown_;
            hr = QETHostKit::SetTextParam(reader_.get(), qetparam::kPulldown.Wide(), pulldown_);
        }
        if (SUCCEEDED(hr) && options.stream != 0)
            hr = QETHostKit::SetIntegerParam(reader_.get(), qetparam::kVideoStream.Wide(), options.stream);
        // A document the caller gave wins over the cache's.
        if (SUCCEEDED(hr) && !options.settings) cached.Offer(reader_.get(), pulldown_, options.stream);
        if (SUCCEEDED(hr)) {
            SetOptionalParam(reader_.get(), qetparam::kDecoderThreads.Wide(), options.threads);
            SetOptionalParam(reader_.get(), qetparam::kScanPause.Wide(), options.scanPauseMs);

            ComPtr<IConnectionPointContainer> container;
            ComPtr<IConnectionPoint> point;
            DWORD cookie = 0;
            const bool advised =
                SUCCEEDED(reader_->QueryInterface(IID_IConnectionPointContainer, container.put_void())) &&
                SUCCEEDED(container->FindConnectionPoint(DIID__Im2vFile3Events, point.put())) &&
                SUCCEEDED(point->Advise(&sink, &cookie));
            const ComBstr name = QETHostKit::MakeBstr(path_);
            hr = reader_->OpenFile(name.get());
            if (advised) point->Unadvise(cookie);
        }
        if (FAILED(hr)) {
            failure = TakeFailure(hr, path_);
        } else {
            cached.Settle(reader_.get(), pulldown_, options.stream);
            open_ = true;
            // What the timeline follows: auto has become film or coded.
            if (std::string mode;
                SUCCEEDED(QETHostKit::GetTextParam(reader_.get(), qetparam::kPulldown.Wide(), &mode)) && !mode.empty())
                pulldown_ = std::move(mode);
            aligned_ = true;  // OpenFile ends on a seek to the first entry
            reader_->get_videoDuration(&duration_);
            format_ = QETHostKit::ReadStreamFormat(reader_.get(), path_);
            container_ = QETHostKit::ReadContainerFacts(reader_.get());
            if (FAILED(reader_->QueryInterface(IID_IQETm2vContainerInspect, containerInspect_.put_void())))
                containerInspect_ = nullptr;
            if (SUCCEEDED(reader_->QueryInterface(IID_IQETm2vPictureAccess, pictures_.put_void())) && pictures_) {
                LONGLONG count = -1;
                if (SUCCEEDED(pictures_->get_PictureCount(&count))) pictureCount_ = count;
            }
            ComPtr<IQETm2vIndexInspect> inspect;
            if (SUCCEEDED(reader_->QueryInterface(IID_IQETm2vIndexInspect, inspect.put_void()))) {
                inspect->get_TimeBase(&timeBase_);
                inspect->get_IndexSource(&indexSource_);
                LONG state = QET_SHARE_SHARED, pid = 0, stalledMs = 0;
                if (SUCCEEDED(inspect->get_Sharing(&state, &pid, &stalledMs)) && state == QET_SHARE_PRIVATE) {
                    sharing_ = "private";
                    builderPid_ = pid;
                    ComBstr reason;
                    if (SUCCEEDED(inspect->get_SharingReason(reason.put())))
                        sharingReason_ = QETHostKit::Utf8(reason.get());
                }
                LONG count = 0;
                inspect->get_EntryCount(&count);
                entries_.reserve(static_cast<std::size_t>(std::max<LONG>(count, 0)));
                for (LONG i = 0; i < count; ++i) {
                    LONGLONG offset = 0;
                    DOUBLE pts = 0;
                    if (FAILED(inspect->GetEntry(i, &offset, &pts))) break;
                    entries_.push_back({offset, pts, pts - timeBase_});
                }
            }
        }
    }
    // An exception from the callback (or Ctrl-C) wins over the Cancelled it caused.
    if (sink.Pending()) {
        Close();
        py::error_already_set pending = std::move(*sink.Pending());
        sink.Pending().reset();
        throw pending;
    }
    if (failure) Raise(*failure);
}

Reader::~Reader() {
    if (reader_ && open_) reader_->CloseFile();
}

void Reader::Close() {
    py::gil_scoped_release unlocked;
    std::lock_guard<std::mutex> lock(mutex_);
    if (reader_ && open_) reader_->CloseFile();
    open_ = false;
}

void Reader::EnsureOpen() const {
    if (!open_) throw py::value_error("the reader is closed");
}

py::array_t<EntryRecord> Reader::Entries() const {
    py::array_t<EntryRecord> out(static_cast<py::ssize_t>(entries_.size()));
    std::copy(entries_.begin(), entries_.end(), out.mutable_data());
    return out;
}

std::string Reader::FormatJson() const {
    nlohmann::json j = QETHostKit::VideoFormatJson(format_);
    if (j.is_object() && container_) j["container"] = QETHostKit::ContainerJson(*container_);
    return j.dump();
}

std::string Reader::IndexSource() const {
    switch (indexSource_) {
        case QET_INDEX_SCANNED:
            return "scanned";
        case QET_INDEX_ATTACHED:
            return "attached";
        case QET_INDEX_RESTORED:
            return "restored";
        default:
            return "none";
    }
}

long long Reader::NextNumberLocked() {
    if (!pictures_ || pictureCount_ < 0) return -1;
    LONGLONG number = -1;
    DOUBLE start = 0;
    return pictures_->GetNextPicture(&number, &start) == S_OK ? number : -1;
}

std::optional<Frame> Reader::ReadFrameLocked() {
    for (;;) {
        const long long number = NextNumberLocked();
        ComPtr<IUnknown> video;
        nextNumber_ = -1;
        ThrowIfFailed(reader_->ReadVideo(video.put()), path_);
        if (!video) return std::nullopt;
        std::optional<Frame> frame = Frame::FromVideo(video.get(), number);
        if (!frame) continue;
        nextNumber_ = number >= 0 ? number + 1 : -1;
        LONGLONG pts = -1;
        if (containerInspect_ && containerInspect_->get_LastPts(&pts) == S_OK && pts >= 0) frame->SetPts(pts);
        return frame;
    }
}

std::optional<Frame> Reader::FrameAt(double t) {
    py::gil_scoped_release unlocked;
    std::lock_guard<std::mutex> lock(mutex_);
    EnsureOpen();
    // Without entries the index covers no time: reading from the first byte
    // finds where the stream ends.
    if (!(t >= 0.0 && (t < duration_ || entries_.empty()))) return std::nullopt;
    return FrameAtLocked(t);
}

// The library positions at the whole picture holding t, reading on when that
// is cheaper, and passes over the pictures before it without decoding the B
// pictures it drops.  So the answer carries its true start, unlike the
// library's exact seek, which hands out the rest of the picture from t on.
std::optional<Frame> Reader::FrameAtLocked(double t) {
    // Known again once a picture is read; a failure on the way leaves it unknown.
    nextNumber_ = -1;
    if (!pictures_) throw std::runtime_error("the library cannot position at a picture's time");
    // A time within the slack of a picture's end asks for the next picture.
    ThrowIfFailed(pictures_->SeekPictureAt(t + kTimeSlackMs), path_);
    aligned_ = true;
    return ReadFrameLocked();
}

void Reader::Seek(double t, qetseek::SeekMode mode) {
    py::gil_scoped_release unlocked;
    std::lock_guard<std::mutex> lock(mutex_);
    EnsureOpen();
    reader_->put_SeekMode(static_cast<LONG>(mode));
    nextNumber_ = -1;
    ThrowIfFailed(reader_->Seek(t), path_);
    aligned_ = mode != qetseek::SeekMode::Exact;
}

std::optional<Frame> Reader::Read() {
    py::gil_scoped_release unlocked;
    std::lock_guard<std::mutex> lock(mutex_);
    EnsureOpen();
    std::optional<Frame> frame = ReadFrameLocked();
    if (frame) aligned_ = true;
    return frame;
}

std::optional<Frame> Reader::Picture(long long n) {
    py::gil_scoped_release unlocked;
    std::lock_guard<std::mutex> lock(mutex_);
    EnsureOpen();
    if (!pictures_ || n < 0 || n >= pictureCount_) return std::nullopt;
    // The picture after the one read last needs no seek (asking the reader
    // for its next number would decode it, wasted when n is another).
    if (!(aligned_ && nextNumber_ == n)) {
        nextNumber_ = -1;
        // No such picture is E_INVALIDARG; anything else is a failure.
        if (const HRESULT hr = pictures_->SeekPicture(n); hr == E_INVALIDARG) {
            QETHostKit::TakeErrorDescription();
            return std::nullopt;
        } else {
            ThrowIfFailed(hr, path_);
        }
    }
    aligned_ = true;
    return ReadFrameLocked();
}

void Reader::Skip(double ms) {
    py::gil_scoped_release unlocked;
    std::lock_guard<std::mutex> lock(mutex_);
    EnsureOpen();
    if (!(ms > 0.0)) return;
    nextNumber_ = -1;
    ThrowIfFailed(reader_->SkipVideo(ms), path_);
    aligned_ = false;
}

double Reader::PositionMs() {
    py::gil_scoped_release unlocked;
    std::lock_guard<std::mutex> lock(mutex_);
    EnsureOpen();
    DOUBLE now = 0;
    reader_->get_videoCurrentTime(&now);
    return now;
}

std::string Reader::ExportSettings() {
    std::optional<Failure> failure;
    std::string document;
    {
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> lock(mutex_);
        EnsureOpen();
        const HRESULT hr = QETHostKit::GetTextParam(reader_.get(), qetparam::kSettingsXml.Wide(), &document);
        if (FAILED(hr)) failure = TakeFailure(hr);
    }
    if (failure) Raise(*failure);
    return document;
}

py::dict Reader::Damage() {
    QETHostKit::DamageTally tally;
    {
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> lock(mutex_);
        EnsureOpen();
        tally = QETHostKit::ReadDamage(reader_.get());
    }
    py::dict d;
    d["damaged"] = tally.damaged;
    d["lost"] = tally.lost;
    d["rejected"] = tally.rejected;
    d["no_entries"] = tally.noEntries;
    return d;
}

std::string Reader::DamageText() {
    py::gil_scoped_release unlocked;
    std::lock_guard<std::mutex> lock(mutex_);
    EnsureOpen();
    return QETHostKit::DamageText(QETHostKit::ReadDamage(reader_.get()));
}

void Reader::WithLibraryReader(const std::function<void(Im2vFile3*)>& fn) {
    std::lock_guard<std::mutex> lock(mutex_);
    EnsureOpen();
    fn(reader_.get());
}

bool Reader::IsM2v(const std::string& path) {
    std::optional<Failure> failure;
    VARIANT_BOOL result = VARIANT_FALSE;
    {
        py::gil_scoped_release unlocked;
        ComPtr<Im2vFile3> reader;
        HRESULT hr = QETHostKit::CreateReader(&reader);
        if (SUCCEEDED(hr)) {
            const ComBstr name = QETHostKit::MakeBstr(path);
            hr = reader->Is_m2vFile(name.get(), &result);
        }
        if (FAILED(hr)) failure = TakeFailure(hr, path);
    }
    if (failure) Raise(*failure);
    return result != VARIANT_FALSE;
}

}  // namespace qetpy
