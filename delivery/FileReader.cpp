/*
 * Reads the media file in pieces and notices when it has been replaced by other content. The base
 * class makes the buffer and calls the derived FillBuffer for the bytes. A derived reader calls
 * Watch in Open, once the file is in its member, and Unwatch in Close before the file is closed.
 */
#include "delivery/FileReader.h"

#include <algorithm>
#include <new>

#include "QETm2vFile3/ComPtr.h"
#include "media/ComponentRegistry.h"

namespace QETDelivery {

CFileReader::~CFileReader() { Close(); }

int CFileReader::Open(const std::u16string& fileName) {
    Close();
    QETPlatform::File f = QETPlatform::File::OpenForRead(fileName);
    if (!f.IsOpen()) return 1;
    file_ = std::move(f);
    if (!Watch(file_)) {
        Close();
        return 1;
    }
    size_ = OpenedAs().size;
    position_ = 0;
    return 0;
}

// A head shorter than the stat promised is a failure. watched_ is set only after everything
// succeeded, so until then Changed reports false.
bool CFileReaderBase::Watch(QETPlatform::File& file) {
    Unwatch();
    const auto opened = QETPlatform::StatIdentity(file);
    if (!opened) return false;
    try {
        head_.resize(static_cast<std::size_t>(std::min(opened->size, QETPlatform::kIdentityHashSpan)));
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (file.ReadAt(head_.data(), head_.size(), 0) != static_cast<std::int64_t>(head_.size())) return false;
    watched_ = &file;
    opened_ = *opened;
    return true;
}

// A 1000-byte file grown to 5000 is compared over its first 1000 bytes; cut to 900 it counts as
// changed, as its head is no longer whole.
bool CFileReaderBase::Changed() {
    if (!watched_ || !watched_->IsOpen()) return false;
    const auto now = QETPlatform::StatIdentity(*watched_);
    if (!now) return true;
    if (now->SameStat(opened_)) return false;
    // Same size, another time: written over.  Otherwise a head still the
    // opened one is the same file, cut short or grown.
    if (now->size == opened_.size || now->size < head_.size()) return true;
    std::vector<std::uint8_t> head(head_.size());
    if (watched_->ReadAt(head.data(), head.size(), 0) != static_cast<std::int64_t>(head.size()) || head != head_)
        return true;
    // Taking over the new size and time lets the next call end at the stat comparison.
    opened_.size = now->size;
    opened_.modifiedNs = now->modifiedNs;
    return false;
}

// Compare the result with 0: SUCCEEDED would accept the 1 too. Even 0 may come with a null buffer
// or an empty one. The caller owns the reference it receives.
HRESULT CFileReaderBase::Read(IMediaData** buffer, std::uint32_t n) {
    if (!buffer) return 1;
    *buffer = nullptr;
    ComPtr<IMediaData> data;
    HRESULT hr = QETMedia::CreateComponent(CLSID_MediaBuffer, IID_IMediaData, data.put_void());
    if (hr != S_OK) return hr;
    if (!data) return 0;
    data->Allocate(static_cast<LONG>(n));
    BYTE* bytes = nullptr;
    data->GetBuffer(&bytes);
    const std::uint32_t got = bytes ? FillBuffer(bytes, n) : 0;
    data->SetValidLength(static_cast<LONG>(got));
    *buffer = data.Detach();
    return 0;
}

LONG CFileReaderBase::Release() {
    LONG n = --refCount_;
    if (n <= 0) delete this;
    return n;
}

std::uint32_t CFileReader::FillBuffer(BYTE* bytes, std::uint32_t n) {
    if (!file_.IsOpen()) return 0;
    // Positioned reads keep the record of the position authoritative.
    const std::int64_t got = file_.ReadAt(bytes, n, position_);
    // A failed read leaves position_ alone, so the next one tries the same offset.
    if (got <= 0) return 0;
    position_ += static_cast<std::uint64_t>(got);
    return static_cast<std::uint32_t>(got);
}

int CFileReader::Seek(std::uint64_t p) {
    if (!file_.IsOpen()) return 1;
    // size_ is the size at opening, and p equal to it is refused, so every seek in an empty file
    // fails.
    if (p >= size_) return 1;
    position_ = p;
    return 0;
}

int CFileReader::Close() {
    size_ = 0;
    position_ = 0;
    Unwatch();
    file_.Close();
    return 0;
}

}  // namespace QETDelivery
