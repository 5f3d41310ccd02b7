/*
 * Maps the format and container facts to JSON objects with a fixed set of keys. A value that is
 * not known becomes null instead of its key being left out, so consumers can look up every key
 * without testing for it. The small helpers decide what counts as unknown: an empty text, or a
 * number that is not positive.
 */
#include "hostkit/FormatJson.h"

#include <string>

namespace QETHostKit {

namespace {

nlohmann::json TextOrNull(const std::string& s) { return s.empty() ? nlohmann::json(nullptr) : nlohmann::json(s); }

// "4:3"; null when unknown.
nlohmann::json Ratio(long num, long den) {
    // Both numbers must be positive: 4 and 3 give "4:3", while 4 and 0 give null.
    return num > 0 && den > 0 ? nlohmann::json(std::to_string(num) + ":" + std::to_string(den))
                              : nlohmann::json(nullptr);
}

nlohmann::json PositiveOrNull(long value) { return value > 0 ? nlohmann::json(value) : nlohmann::json(nullptr); }

}  // namespace

nlohmann::json VideoFormatJson(const std::optional<VideoFormatFacts>& facts) {
    if (!facts) return nullptr;
    const VideoFormatFacts& f = *facts;
    // One test governs all the rate fields, so they are null together, and FrameRate() is not
    // called with a zero denominator.
    const bool rate = f.rateNum > 0 && f.rateDen > 0;
    nlohmann::json j;
    j["codec"] = f.codec;
    j["profile"] = TextOrNull(f.profile);
    j["level"] = TextOrNull(f.level);
    j["width"] = f.width;
    j["height"] = f.height;
    j["display_aspect"] = Ratio(f.aspectNum, f.aspectDen);
    j["sample_aspect"] = Ratio(f.sarNum, f.sarDen);
    j["frame_rate"] = rate ? nlohmann::json(f.FrameRate()) : nlohmann::json(nullptr);
    // The exact rate: 30000 / 1001 where frame_rate rounds.
    j["frame_rate_num"] = PositiveOrNull(rate ? f.rateNum : 0);
    j["frame_rate_den"] = PositiveOrNull(rate ? f.rateDen : 0);
    // A braced list of pairs that start with a string becomes a JSON object, not an array.
    j["frame_rate_exact"] = rate ? nlohmann::json({{"num", f.rateNum}, {"den", f.rateDen}}) : nlohmann::json(nullptr);
    j["chroma"] = f.chroma;
    j["interlaced"] = f.interlaced;
    j["field_order"] = TextOrNull(f.fieldOrder);
    // Written as it is, so an unknown rate of 0 shows as 0 here and as null in file_bitrate.
    j["bitrate"] = f.bitrate;
    // bitrate under the name of what it measures, beside the declared maximum.
    j["file_bitrate"] = PositiveOrNull(f.bitrate);
    j["max_bitrate"] = f.maxBitrate > 0 ? nlohmann::json(f.maxBitrate) : nlohmann::json(nullptr);
    return j;
}

nlohmann::json ContainerJson(const ContainerFacts& c) {
    nlohmann::json streams = nlohmann::json::array();
    for (const ContainerStreamFacts& s : c.streams)
        streams.push_back({{"id", s.id}, {"codec", s.codec}, {"stream_type", s.streamType}});
    // A default-constructed json is null, which keeps a count of 0 from a scan apart from no
    // count.
    const auto optional = [](const std::optional<long long>& v) { return v ? nlohmann::json(*v) : nlohmann::json(); };
    return {{"kind", std::string(c.Tag())},
            {"name", std::string(c.Name())},
            {"stream", c.IsContainer() ? nlohmann::json(c.stream) : nlohmann::json()},
            {"streams", streams},
            {"continuity_errors", optional(c.continuityErrors)},
            {"sync_losses", optional(c.syncLosses)},
            {"dropped_packets", optional(c.droppedPackets)},
            {"first_pts", optional(c.firstPts)}};
}

}  // namespace QETHostKit
