/*
 * Gathers a reader's damage figures from two separate COM interfaces and words them for display.
 * Each interface is asked on its own, so a reader lacking one still reports the other.
 */
#include "hostkit/DamageTally.h"

namespace QETHostKit {

DamageTally ReadDamage(IUnknown* reader) {
    DamageTally tally;
    if (!reader) return tally;
    ComPtr<IQETm2vDeliveryDamage> damage;
    LONGLONG damaged = 0, lost = 0, rejected = 0;
    if (SUCCEEDED(reader->QueryInterface(IID_IQETm2vDeliveryDamage, damage.put_void())) && damage &&
        SUCCEEDED(damage->GetDamage(&damaged, &lost, &rejected))) {
        tally.damaged = damaged;
        tally.lost = lost;
        tally.rejected = rejected;
    }
    ComPtr<IQETm2vIndexInspect> inspect;
    LONG entries = 0;
    if (SUCCEEDED(reader->QueryInterface(IID_IQETm2vIndexInspect, inspect.put_void())) && inspect &&
        SUCCEEDED(inspect->get_EntryCount(&entries)))
        tally.noEntries = entries == 0;
    return tally;
}

std::string DamageText(const DamageTally& tally) {
    std::string text;
    // Puts the comma before each part but the first: "2 damaged, no random-access entry".
    const auto add = [&](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
    if (tally.damaged > 0) add(std::to_string(tally.damaged) + " damaged");
    if (tally.rejected > 0) add(std::to_string(tally.rejected) + " rejected by the decoder");
    if (tally.noEntries) add("no random-access entry");
    return text;
}

}  // namespace QETHostKit
