// Any text as a settings document: the import must return, in bounds, and a
// document it accepts must export and import again to the same tables.
#include "settings/SettingsImport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "settings/SettingsExport.h"

using namespace NM2VSettings;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Bytes in pairs as UTF-16, so surrogates and characters outside ASCII occur.
    std::u16string doc(size / 2, u'\0');
    if (!doc.empty()) std::memcpy(doc.data(), data, doc.size() * 2);
    // Odd lengths: the same bytes widened one by one, which keeps ASCII markup easy to find.
    if (size % 2) doc.assign(data, data + size);

    double duration = 0, timeBase = 0;
    QETIndex::SeekTable seek;
    QETIndex::PtsTable pts;
    QETIndex::OffsetTable offsets;
    if (ImportSettings(doc, timeBase, {duration, seek, pts, offsets}) != ErrorCode::None) return 0;

    std::u16string again;
    if (!ExportSettings(again, u"p", duration, seek, pts, offsets, timeBase)) std::abort();
    double duration2 = 0, timeBase2 = 0;
    QETIndex::SeekTable seek2;
    QETIndex::PtsTable pts2;
    QETIndex::OffsetTable offsets2;
    if (ImportSettings(again, timeBase2, {duration2, seek2, pts2, offsets2}) != ErrorCode::None) std::abort();
    auto same = [](const auto& a, const auto& b) {
        return a.Length() == b.Length() && std::memcmp(a.Data(), b.Data(), a.Length() * 8) == 0;
    };
    if (!same(seek, seek2) || !same(pts, pts2) || !same(offsets, offsets2)) std::abort();
    return 0;
}
