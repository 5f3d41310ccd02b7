#include "delivery/FileReader.h"

#include "QETm2vFile3/ComPtr.h"
#include "media/ComponentRegistry.h"

namespace QETMediaFileReader {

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

bool CFileReaderBase::Watch(const QETPlatform::File& file) {
    const auto opened = QETPlatform::StatIdentity(file);
    watched_ = opened ? &file : nullptr;
    opened_ = opened.value_or(QETPlatform::FileIdentity{});
    return opened.has_value();
}

bool CFileReaderBase::Changed() {
    if (!watched_ || !watched_->IsOpen()) return false;
    const auto now = QETPlatform::StatIdentity(*watched_);
    return !now || !now->SameStat(opened_);
}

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
    if (got <= 0) return 0;
    position_ += static_cast<std::uint64_t>(got);
    return static_cast<std::uint32_t>(got);
}

int CFileReader::Seek(std::uint64_t p) {
    if (!file_.IsOpen()) return 1;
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

}  // namespace QETMediaFileReader
