// The "StreamFacts" element of a settings document: the stream's facts as
// named counts, "coded_frames 1200 coded_fields 0 pictures 1200 ...".
#pragma once

#include <string>
#include <string_view>

#include "index/StreamFacts.h"

namespace NM2VSettings {

std::u16string StreamFactsText(const QETIndex::StreamFacts& facts);

// False (facts unchanged) unless the text names each count once, with a
// whole number that no count of a real stream contradicts.
bool ParseStreamFactsText(std::string_view text, QETIndex::StreamFacts* facts);

}  // namespace NM2VSettings
