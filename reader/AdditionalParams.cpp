// SetAdditionalParam / GetAdditionalParam.  The reader knows two parameters:
// "MediaFileSettingsXML", the settings document that carries a file's index
// (read from an open reader, handed to a closed one for its next OpenFile),
// and "Pulldown", how long pictures last in the next opening's index and
// delivery ("coded", "honour"; see syntax/Pulldown.h).  Every other name is
// accepted and ignored.
#include <limits>
#include <new>
#include <string>
#include <string_view>

#include "indexer/CIndexer.h"
#include "platform/OleString.h"
#include "reader/Cm2vFile3.h"
#include "settings/SettingsExport.h"

namespace {

constexpr std::u16string_view kSettingsParam = u"MediaFileSettingsXML";
constexpr std::u16string_view kPulldownParam = u"Pulldown";

// The name as far as its first NUL, whatever length the BSTR claims.
bool IsSettingsParam(BSTR name) {
    return std::u16string_view(name ? name : u"") == kSettingsParam;
}

bool IsPulldownParam(BSTR name) {
    return std::u16string_view(name ? name : u"") == kPulldownParam;
}

}  // namespace

HRESULT Cm2vFile3::SetAdditionalParam(BSTR ParamName, VARIANT ParamValue) {
    Lock lock = TakeLock();
    if (IsPulldownParam(ParamName)) {
        // Takes effect at the next OpenFile; an open file keeps its index.
        if (ParamValue.vt != VT_BSTR) return E_INVALIDARG;
        const auto mode = QETSyntax::PulldownModeFromName(ParamValue.bstrVal ? ParamValue.bstrVal : u"");
        if (!mode) return E_INVALIDARG;
        pulldown_ = *mode;
        return S_OK;
    }
    // A document set while open could never serve this opening: refused.
    if (!IsSettingsParam(ParamName) || state_.opened != 0 || ParamValue.vt != VT_BSTR) return S_OK;
    try {
        settingsDocument_ = QETPlatform::FromOleString(ParamValue.bstrVal);
    } catch (const std::bad_alloc&) {
        // Nothing makes this member fail; the earlier document stays.
    }
    return S_OK;
}

HRESULT Cm2vFile3::GetAdditionalParam(BSTR ParamName, VARIANT* ParamValue) {
    Lock lock = TakeLock();
    if (IsPulldownParam(ParamName)) {
        if (!ParamValue) return E_POINTER;
        const std::u16string_view name = QETSyntax::PulldownModeName(pulldown_);
        ParamValue->vt = VT_BSTR;
        ParamValue->bstrVal = SysAllocStringLen(name.data(), static_cast<UINT>(name.size()));
        return ParamValue->bstrVal ? S_OK : E_OUTOFMEMORY;
    }
    if (!IsSettingsParam(ParamName)) return S_OK;
    if (!ParamValue) return E_POINTER;
    // The host passes an empty VARIANT; its earlier content is not cleared.
    ParamValue->vt = VT_BSTR;
    std::u16string document;
    if (indexer_) {
        const std::u16string& path = indexer_->Path();
        const double timeBase = state_.timeBase;
        // A failed export leaves the document empty.
        NM2VIndexer::PictureNumberTable numbers;
        indexer_->CopyPictureNumbers(numbers);
        indexer_->WithIndex([&](double duration, const auto& seek, const auto& pts, const auto& offsets) {
            const std::string_view tag = QETSyntax::PulldownTag(indexer_->Pulldown());
            const std::u16string pulldown(tag.begin(), tag.end());
            return NM2VSettings::ExportSettings(document, path, duration, seek, pts, offsets, timeBase, &numbers,
                                                pulldown);
        });
    }
    ParamValue->bstrVal = document.size() > std::numeric_limits<UINT>::max()
                              ? nullptr
                              : SysAllocStringLen(document.data(), static_cast<UINT>(document.size()));
    return ParamValue->bstrVal ? S_OK : E_OUTOFMEMORY;
}
