#include "settings/SettingsImport.h"

#include <new>

#include "settings/CSettingsXmlReader.h"
#include "settings/RestoredIndexCheck.h"
#include "settings/TableText.h"

namespace NM2VSettings {

bool ImportSettings(std::u16string_view document, double& timeBase, const ImportTarget& target) {
    try {
        CSettingsXmlReader reader("FileSpecific", {"Duration", "VideoOffsetTime", "SeekTable", "PTSTable", "OffsetTable"});
        if (!reader.LoadText(document)) return false;
        if (!reader.EnterChild("FileSpecific")) return false;
        target.duration = CSettingsXmlReader::ParseNumber(reader.ReadChildText("Duration", ""));
        timeBase = CSettingsXmlReader::ParseNumber(reader.ReadChildText("VideoOffsetTime", ""));
        if (!DecodeTable(reader.ReadChildText("SeekTable", ""), target.seekTable)) return false;
        if (!DecodeTable(reader.ReadChildText("PTSTable", ""), target.ptsTable)) return false;
        if (!DecodeTable(reader.ReadChildText("OffsetTable", ""), target.offsetTable)) return false;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool ImportSettingsForFile(std::u16string_view document, std::u16string_view path, double& timeBase,
                           const ImportTarget& target, std::string* refusal) {
    std::string why;
    if (!ImportSettings(document, timeBase, target)) {
        why = "the document does not parse or lacks a table";
    } else {
        try {
            why = CheckRestoredIndex(path, target.duration, target.seekTable, target.ptsTable, target.offsetTable);
        } catch (const std::bad_alloc&) {
            why = "out of memory";
        }
    }
    if (refusal) *refusal = why;
    return why.empty();
}

}  // namespace NM2VSettings
