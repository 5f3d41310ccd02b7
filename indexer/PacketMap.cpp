#include "indexer/PacketMap.h"

#include <algorithm>
#include <initializer_list>

namespace NM2VIndexer {

namespace {

using Runs = std::vector<QETDemux::PayloadRun>;

// The run of `runs` holding position e, else the last one starting before
// it; null when every run starts after e.
const QETDemux::PayloadRun* RunAtOrBefore(const Runs& runs, std::uint64_t e) noexcept {
    auto it = std::upper_bound(runs.begin(), runs.end(), e, [](std::uint64_t value, const QETDemux::PayloadRun& run) {
        return value < run.esOffset;
    });
    return it == runs.begin() ? nullptr : &*(it - 1);
}

}  // namespace

void CPacketMap::Advance(const Runs& runs, std::uint64_t keep) {
    if (current_ && !current_->empty()) {
        const QETDemux::PayloadRun& last = current_->back();
        const std::uint64_t end = last.esOffset + last.length;
        const std::uint64_t from = end > keep ? end - keep : 0;
        // Runs still holding a byte at or after `from`, the earlier tail's included.
        Runs kept;
        for (const Runs* source : std::initializer_list<const Runs*>{&tail_, current_})
            for (const QETDemux::PayloadRun& run : *source)
                if (run.esOffset + run.length > from) kept.push_back(run);
        tail_.swap(kept);
    }
    current_ = &runs;
}

void CPacketMap::Clear() noexcept {
    tail_.clear();
    current_ = nullptr;
}

std::uint64_t CPacketMap::PacketOf(std::uint64_t esOffset) const noexcept {
    // A position past the run found is nearest to that run's last byte.
    const auto packet = [esOffset](const QETDemux::PayloadRun& run) {
        return run.PacketOf(std::min(esOffset, run.esOffset + run.length - 1));
    };
    if (current_) {
        if (const QETDemux::PayloadRun* run = RunAtOrBefore(*current_, esOffset)) return packet(*run);
    }
    if (const QETDemux::PayloadRun* run = RunAtOrBefore(tail_, esOffset)) return packet(*run);
    if (current_ && !current_->empty()) return current_->front().packetOffset;
    return tail_.empty() ? 0 : tail_.front().packetOffset;
}

}  // namespace NM2VIndexer
