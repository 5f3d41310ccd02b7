// Pieces shared by the additional-parameter and settings-restore tests: the
// settings document in and out of a reader, and the index a reader holds,
// read back through its inspection interface.
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "tests/reader/OpenFileTestSupport.h"

namespace params_test {

inline constexpr std::u16string_view kSettingsName = u"MediaFileSettingsXML";

using open_test::IntegerVariant;
using open_test::SetInteger;

inline VARIANT BstrVariant(BSTR text) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = text;
    return v;
}

inline HRESULT SetDocument(const ComPtr<Im2vFile3>& reader, std::u16string_view document,
                           std::u16string_view name = kSettingsName) {
    ComBstr n(name), d(document);
    return reader->SetAdditionalParam(n.get(), BstrVariant(d.get()));
}

// GetAdditionalParam for an integer parameter: its value, or -12345 when the
// reader did not answer with a VT_I4.
inline LONG GetInteger(const ComPtr<Im2vFile3>& reader, std::u16string_view name) {
    ComBstr n(name);
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(reader->GetAdditionalParam(n.get(), &v), S_OK);
    EXPECT_EQ(v.vt, VT_I4);
    return v.vt == VT_I4 ? v.lVal : -12345;
}

// GetAdditionalParam for the settings document; the text it handed out.
inline std::u16string GetDocument(const ComPtr<Im2vFile3>& reader, std::u16string_view name = kSettingsName) {
    ComBstr n(name);
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(reader->GetAdditionalParam(n.get(), &v), S_OK);
    EXPECT_EQ(v.vt, VT_BSTR);
    std::u16string text;
    if (v.vt == VT_BSTR) {
        EXPECT_NE(v.bstrVal, nullptr);
        if (v.bstrVal) text.assign(v.bstrVal, SysStringLen(v.bstrVal));
    }
    VariantClear(&v);
    return text;
}

// The index as the reader holds it: entries, seek table and duration.
// Why the reader refused the settings document of its last opening ("" if not).
inline std::string SettingsRefusalOf(const ComPtr<Im2vFile3>& reader) {
    BSTR text = nullptr;
    EXPECT_EQ(open_test::Inspect(reader)->get_SettingsRefusal(&text), S_OK);
    std::string reason = text ? QETPlatform::Utf16ToUtf8(std::u16string(text, SysStringLen(text))) : std::string();
    SysFreeString(text);
    return reason;
}

inline indexer_test::PlainIndex IndexOf(const ComPtr<Im2vFile3>& reader) {
    indexer_test::PlainIndex index;
    ComPtr<IQETm2vIndexInspect> inspect = open_test::Inspect(reader);
    LONG count = 0, slots = 0;
    EXPECT_EQ(inspect->get_EntryCount(&count), S_OK);
    EXPECT_EQ(inspect->get_SeekTableLength(&slots), S_OK);
    for (LONG i = 0; i < count; ++i) {
        LONGLONG offset = 0;
        DOUBLE pts = 0;
        EXPECT_EQ(inspect->GetEntry(i, &offset, &pts), S_OK);
        EXPECT_EQ(index.offsets.Append(offset), QETPlatform::ErrorCode::None);
        EXPECT_EQ(index.pts.Append(pts), QETPlatform::ErrorCode::None);
    }
    for (LONG i = 0; i < slots; ++i) {
        LONGLONG entry = 0;
        EXPECT_EQ(inspect->GetSeekTableEntry(i, &entry), S_OK);
        EXPECT_EQ(index.seek.Append(entry), QETPlatform::ErrorCode::None);
    }
    index.duration = open_test::DurationOf(reader);
    return index;
}

template <class T>
bool SameBits(const QETIndex::IndexTable<T>& a, const QETIndex::IndexTable<T>& b) {
    return a.Length() == b.Length() && std::memcmp(a.Data(), b.Data(), a.Length() * sizeof(T)) == 0;
}

// Tables and duration identical to the last bit.
inline void ExpectSameIndex(const indexer_test::PlainIndex& got, const indexer_test::PlainIndex& want) {
    EXPECT_GT(want.pts.Length(), 0u);
    EXPECT_TRUE(SameBits(got.seek, want.seek)) << got.seek.Length() << " vs " << want.seek.Length() << " slots";
    EXPECT_TRUE(SameBits(got.pts, want.pts)) << got.pts.Length() << " vs " << want.pts.Length() << " entries";
    EXPECT_TRUE(SameBits(got.offsets, want.offsets));
    EXPECT_EQ(std::memcmp(&got.duration, &want.duration, sizeof(double)), 0) << got.duration << " vs " << want.duration;
}

// A reader with a plain sink advised, recording the progress events.
struct WatchedReader {
    ComPtr<Im2vFile3> reader = reader_test::NewReader();
    reader_test::PlainSink sink;
    DWORD cookie = 0;
    WatchedReader() { EXPECT_EQ(reader_test::EventsPoint(reader)->Advise(&sink, &cookie), S_OK); }
    ~WatchedReader() {
        reader->CloseFile();
        reader_test::EventsPoint(reader)->Unadvise(cookie);
    }
    std::vector<LONG> Percents() const {
        std::vector<LONG> p;
        for (const auto& c : sink.calls) p.push_back(c.percent);
        return p;
    }
};

inline double TimeBaseOf(const ComPtr<Im2vFile3>& reader) {
    DOUBLE t = -1;
    EXPECT_EQ(open_test::Inspect(reader)->get_TimeBase(&t), S_OK);
    return t;
}

}  // namespace params_test
