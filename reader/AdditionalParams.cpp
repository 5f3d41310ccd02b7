// SetAdditionalParam / GetAdditionalParam over the parameters of
// QETm2vFile3/Parameters.h.  A "Pulldown" of another value or type is refused
// with E_INVALIDARG; read from an open reader it is the mode its index times
// pictures in, which an "auto" request has by then become.  Every other name, a value of another type or out of
// range, and a call while a file is open are accepted and ignored.
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "QETm2vFile3/Parameters.h"
#include "indexer/CIndexer.h"
#include "platform/OleString.h"
#include "platform/VariantInteger.h"
#include "reader/Cm2vFile3.h"
#include "reader/GuardedMember.h"
#include "settings/DocumentText.h"
#include "settings/SettingsExport.h"

namespace QETReader {

namespace {

constexpr std::u16string_view kSettingsParam = qetparam::kSettingsXml.Wide();
constexpr std::u16string_view kScanPauseParam = qetparam::kScanPause.Wide();
constexpr std::u16string_view kDecoderThreadsParam = qetparam::kDecoderThreads.Wide();
constexpr std::u16string_view kPulldownParam = qetparam::kPulldown.Wide();
constexpr std::u16string_view kVideoStreamParam = qetparam::kVideoStream.Wide();

// The name as far as its first NUL, whatever length the BSTR claims.
std::u16string_view ParamNameOf(BSTR name) { return std::u16string_view(name ? name : u""); }

// An integer VARIANT in [0, max], else nothing.
std::optional<std::int64_t> IntegerIn(const VARIANT& value, std::int64_t max) {
    const auto v = QETPlatform::VariantInteger(value);
    if (!v || *v < 0 || *v > max) return std::nullopt;
    return v;
}

void SetInteger(VARIANT* out, std::int64_t value) {
    out->vt = VT_I4;
    out->lVal = static_cast<LONG>(value);
}

}  // namespace

HRESULT Cm2vFile3::SetAdditionalParam(BSTR ParamName, VARIANT ParamValue) {
    ObjectLock lock(objectLock_);
    // A value set while open could never serve this opening: refused.
    if (state_.opened != 0) return S_OK;
    const std::u16string_view name = ParamNameOf(ParamName);
    if (name == kScanPauseParam) {
        if (auto ms = IntegerIn(ParamValue, NM2VIndexer::kMaxScanPause)) scanPause_ = static_cast<std::uint32_t>(*ms);
        return S_OK;
    }
    if (name == kDecoderThreadsParam) {
        if (auto count = IntegerIn(ParamValue, qetparam::kDecoderThreadsMax))
            decoderThreads_ = static_cast<int>(*count);
        return S_OK;
    }
    if (name == kVideoStreamParam) {
        if (auto id = IntegerIn(ParamValue, qetparam::kVideoStreamMax)) videoStream_ = static_cast<std::uint32_t>(*id);
        return S_OK;
    }
    if (name == kPulldownParam) {
        if (ParamValue.vt != VT_BSTR) return E_INVALIDARG;
        const auto mode = QETSyntax::PulldownModeFromName(ParamValue.bstrVal ? ParamValue.bstrVal : u"");
        if (!mode) return E_INVALIDARG;
        pulldown_ = *mode;
        return S_OK;
    }
    if (name != kSettingsParam || ParamValue.vt != VT_BSTR) return S_OK;
    try {
        // The earlier document goes first: two are never held at once.
        std::string().swap(settingsDocument_);
        settingsDocument_ = NM2VSettings::DocumentUtf8(QETPlatform::FromOleStringView(ParamValue.bstrVal));
    } catch (const std::bad_alloc&) {
        // Nothing makes this member fail; the opening scans.
    }
    return S_OK;
}

HRESULT Cm2vFile3::GetAdditionalParam(BSTR ParamName, VARIANT* ParamValue) {
    return GuardedMember(*this, [&]() -> HRESULT {
        ObjectLock lock(objectLock_);
        const std::u16string_view name = ParamNameOf(ParamName);
        if (name == kScanPauseParam || name == kDecoderThreadsParam) {
            if (!ParamValue) return E_POINTER;
            SetInteger(ParamValue, name == kScanPauseParam ? std::int64_t(scanPause_) : std::int64_t(decoderThreads_));
            return S_OK;
        }
        if (name == kVideoStreamParam) {
            if (!ParamValue) return E_POINTER;
            SetInteger(ParamValue,
                       state_.opened != 0 ? std::int64_t(container_.Selection().streamId) : std::int64_t(videoStream_));
            return S_OK;
        }
        if (name == kPulldownParam) {
            if (!ParamValue) return E_POINTER;
            // An open file's index tells what an auto request became.
            const std::u16string_view mode =
                QETSyntax::PulldownModeName(state_.opened != 0 && indexer_ ? indexer_->Pulldown() : pulldown_);
            ParamValue->vt = VT_BSTR;
            ParamValue->bstrVal = SysAllocStringLen(mode.data(), static_cast<UINT>(mode.size()));
            return ParamValue->bstrVal ? S_OK : E_OUTOFMEMORY;
        }
        if (name != kSettingsParam) return S_OK;
        if (!ParamValue) return E_POINTER;
        std::u16string document;
        if (indexer_) {
            const std::u16string& path = indexer_->Path();
            const double timeBase = state_.timeBase;
            // A failed export leaves the document empty.
            QETIndex::PictureNumberTable numbers;
            indexer_->CopyPictureNumbers(numbers);
            const std::string_view tag = QETSyntax::PulldownTag(indexer_->Pulldown());
            const std::u16string pulldown(tag.begin(), tag.end());
            QETIndex::StreamFacts facts;
            const bool haveFacts = indexer_->Facts(&facts);
            const auto& identity = indexer_->Identity();
            const auto& selection = indexer_->Selection();
            indexer_->WithIndex([&](double duration, const auto& seek, const auto& pts, const auto& offsets) {
                return NM2VSettings::ExportSettings(document, path, duration, seek, pts, offsets, timeBase, &numbers,
                                                    pulldown, selection, haveFacts ? &facts : nullptr,
                                                    identity ? &*identity : nullptr);
            });
        }
        // The host passes an empty VARIANT; its earlier content is not cleared.
        // Set once the document is whole: a failure before leaves it untouched.
        ParamValue->vt = VT_BSTR;
        ParamValue->bstrVal = document.size() > std::numeric_limits<UINT>::max()
                                  ? nullptr
                                  : SysAllocStringLen(document.data(), static_cast<UINT>(document.size()));
        return ParamValue->bstrVal ? S_OK : E_OUTOFMEMORY;
    });
}

}  // namespace QETReader
