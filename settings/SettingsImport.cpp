#include "settings/SettingsImport.h"

#include <new>

#include "settings/CSettingsXmlReader.h"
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

}  // namespace NM2VSettings
