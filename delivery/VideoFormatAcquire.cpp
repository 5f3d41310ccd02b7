// Learning the stream's format at open, with the bitrate from the file size
// and the indexed duration; the two formats the reader can read.
#include <cmath>
#include <cstdint>
#include <new>

#include "delivery/FramePump.h"
#include "media/ComponentRegistry.h"
#include "media/VideoFormat.h"

namespace QETDelivery {

// Reading and parsing run inside the try block, so an exception there comes back as an error code.
// Once a format is held, an estimated bitrate is filled in where the stream fixes none, and the
// shown format is chosen last, after the bitrate is set.
ErrorCode CFramePump::AcquireFormat() {
    try {
        if (const ErrorCode failure = AcquireFormatBody(); failure != ErrorCode::None) return failure;
    } catch (const std::bad_alloc&) {
        return ErrorCode::Memory;
    } catch (...) {
        return ErrorCode::Unexpected;
    }
    // Stays -1 when the interface cannot be had, so the code past the next test runs only with a
    // usable format pointer.
    SHORT fixed = -1;
    ComPtr<IVideoFormat> format;
    if (SUCCEEDED(format_.As(IID_IVideoFormat, &format)) && format) format->GetBitrateFixed(&fixed);
    if (fixed != 0) {
        ChooseShownFormat();
        return ErrorCode::None;
    }
    // Milliseconds; 40 stands in for a missing duration and keeps the division below away from
    // zero.
    double d = state_.duration > 0.0 ? state_.duration : 40.0;
    // Bytes times 8000 over milliseconds is bits per second: 5,000,000 bytes over 10,000 ms give
    // 4,000,000.
    double bits = static_cast<double>(fileReader_->GetSize()) * 8000.0 / d;
    // Out of range, the conversion gives what the x86 truncating conversion
    // gives (the "integer indefinite" value) instead of undefined behaviour.
    LONG bitrate = (bits > -2147483649.0 && bits < 2147483648.0) ? static_cast<LONG>(bits) : INT32_MIN;
    format->SetBitrate(bitrate);
    ChooseShownFormat();
    return ErrorCode::None;
}

// Film mode over a stream whose entry spans are film for at least 95 % of
// its pictures: the format shows the film's rate, progressive.
void CFramePump::ChooseShownFormat() {
    // Each early return below, and a failed variant, leaves the coded format shown.
    shownFormat_ = format_;
    if (pulldown_ != QETSyntax::PulldownMode::Film || !format_) return;
    ComPtr<IVideoFormat> format;
    if (FAILED(format_.As(IID_IVideoFormat, &format)) || !format) return;
    auto* ours = dynamic_cast<QETMedia::VideoFormat*>(format.get());
    LONG num = 0, den = 0;
    format->GetFrameRate(&num, &den);
    EntrySpanTable spans;
    if (!ours || num <= 0 || den <= 0 || !index_.Spans(&spans)) return;
    std::int64_t all = 0, film = 0;
    for (std::size_t i = 0; i < spans.ms.size(); ++i) {
        // Span length in quarter frames: at 25/1, 40 ms is 4 ticks.
        const double ticks = spans.ms[i] * static_cast<double>(num) / (250.0 * static_cast<double>(den));
        const double whole = std::nearbyint(ticks);
        all += spans.pictures[i];
        // A span that is not a whole number of ticks still counts in the total, but not as film.
        if (std::fabs(ticks - whole) < 1e-3 &&
            QETSyntax::IsFilmSpanInIndex(static_cast<std::int64_t>(whole), spans.pictures[i]))
            film += spans.pictures[i];
    }
    // Integer test of the share: 95 of 100 pictures pass, 94 do not. An empty table would satisfy
    // 0 >= 0, hence the check on the total.
    if (all > 0 && film * 100 >= all * 95) {
        ComPtr<QETMedia::VideoFormat> variant = ours->FilmVariant();
        if (variant) variant->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(shownFormat_.put()));
    }
}

ErrorCode CFramePump::AcquireFormatBody() {
    if (!parser_ || !fileReader_) return ErrorCode::Memory;
    // Starting at a full piece lets the first pass feed the parser; a later short read means the
    // data has run out, and the parser is asked once more before giving up.
    LONG lastRead = static_cast<LONG>(kPieceSize);
    for (;;) {
        parser_->GetFormat(0, format_.put());
        if (format_) return ErrorCode::None;
        if (lastRead < static_cast<LONG>(kPieceSize)) return ErrorCode::StreamClosed;
        if (const ErrorCode failure = FeedParser(&lastRead); failure != ErrorCode::None) return failure;
    }
}

HRESULT CFramePump::GetVideoFormat(IUnknown** pVal) const {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    // With no format learned yet the caller gets S_OK and a null pointer.
    if (shownFormat_) shownFormat_->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(pVal));
    return S_OK;
}

void CFramePump::AvailableVideoFormat(LONG index, IUnknown** pVal) {
    static constexpr DWORD kCodes[2] = {QET_FOURCC_MPG1, QET_FOURCC_MPG2};
    *pVal = nullptr;
    // As unsigned, a negative index becomes a large one, so a single comparison rejects both ends;
    // the caller then finds null.
    auto row = static_cast<std::uint32_t>(index);
    if (row > 1) return;
    ComPtr<IVideoFormat> format;
    QETMedia::CreateComponent(CLSID_VideoFormat, IID_IVideoFormat, format.put_void());
    if (!format) return;
    format->SetFormatKind(QET_FORMAT_KIND_VIDEO);
    format->SetCompression(kCodes[row]);
    format->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(pVal));
}

}  // namespace QETDelivery
