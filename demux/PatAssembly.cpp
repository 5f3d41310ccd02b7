/*
 * Collects PAT sections in slots by section number and publishes the joined program list once no
 * slot is unread. Until then Programs() still gives the last complete table.
 */
#include "demux/PatAssembly.h"

#include <algorithm>

namespace QETDemux {

bool CPatAssembly::Section(const std::uint8_t* s, std::size_t n) {
    PatSection pat;
    if (!ParsePat(s, n, &pat) || !pat.header.current) return false;
    const std::size_t count = pat.header.lastNumber + 1u;
    // A new version or section count empties the slots, so that sections of different tables never
    // mix. A lastNumber of 2 makes three slots.
    if (bySection_.empty() || pat.header.version != version_ || bySection_.size() != count) {
        bySection_.assign(count, {});
        seen_.assign(count, false);
        version_ = pat.header.version;
    }
    bySection_[pat.header.number] = std::move(pat.programs);
    seen_[pat.header.number] = true;
    if (!std::all_of(seen_.begin(), seen_.end(), [](bool b) { return b; })) return false;
    programs_.clear();
    for (const auto& section : bySection_)
        for (const PatProgram& entry : section)
            if (entry.program != 0) programs_.push_back(entry);
    return true;
}

void CPatAssembly::Clear() noexcept {
    bySection_.clear();
    seen_.clear();
    programs_.clear();
}

}  // namespace QETDemux
