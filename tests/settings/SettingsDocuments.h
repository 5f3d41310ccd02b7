// Documents and tables shared by the export and import tests.
#pragma once

#include <cstring>
#include <string>

#include "index/IndexTable.h"

namespace qet_settings_test {

// The one-entry index: offset 0, PTS 80 ms, duration 1234.5 ms, time base 80 ms.
inline const char16_t* const kExampleDocument =
    u"<MediaFileSettingsXML><VideoFileType>25</VideoFileType><VideoFilePath>C:\\v\\clip.m2v</VideoFilePath>"
    u"<FileSpecific><Duration>1234.500000</Duration><VideoOffsetTime>80.000000</VideoOffsetTime>"
    u"<SeekTable><![CDATA[AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA]]></SeekTable><PTSTable><![CDATA[AAAAAAAAVEA=]]></PTSTable>"
    u"<OffsetTable><![CDATA[AAAAAAAAAAA=]]></OffsetTable></FileSpecific></MediaFileSettingsXML>";

inline std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

inline std::string Narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

template <class T>
bool SameBits(const QETIndex::IndexTable<T>& a, const QETIndex::IndexTable<T>& b) {
    return a.Length() == b.Length() && std::memcmp(a.Data(), b.Data(), a.Length() * sizeof(T)) == 0;
}

}  // namespace qet_settings_test
