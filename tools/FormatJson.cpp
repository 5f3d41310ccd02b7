/*
 * Describes a video format object as JSON. VideoFormatJson reads the properties into locals that
 * start at zero and does not check the getters' results, so a value that was not filled in shows
 * as zero. For the aspect and the frame rate, where zero has no meaning, null is written instead.
 */
#include "tools/FormatJson.h"

#include <numeric>
#include <string>

#include "QETm2vFile3/ComPtr.h"

namespace qetm2v {

namespace {

// The first character sits in the lowest byte: 0x34363248 gives H264. Bytes outside printable
// ASCII become a question mark, as they could otherwise make a string that is not valid UTF-8,
// which the JSON library refuses to dump.
std::string CodecName(DWORD code) {
    if (code == QET_FOURCC_MPG1) return "mpeg1video";
    if (code == QET_FOURCC_MPG2) return "mpeg2video";
    std::string s;
    for (int i = 0; i < 4; ++i) {
        char c = static_cast<char>((code >> (8 * i)) & 0xFF);
        s += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return s;
}

std::string ChromaName(LONG chroma) {
    switch (chroma) {
    case QET_CHROMA_420: return "4:2:0";
    case QET_CHROMA_422: return "4:2:2";
    case QET_CHROMA_444: return "4:4:4";
    default: return "unknown";
    }
}

}  // namespace

nlohmann::json VideoFormatJson(IUnknown* unknown) {
    ComPtr<IVideoFormat> format;
    // The nullptr converts to a JSON null value here; no pointer is returned.
    if (!unknown || FAILED(unknown->QueryInterface(IID_IVideoFormat, format.put_void())) || !format)
        return nullptr;
    DWORD code = 0;
    LONG width = 0, height = 0, aspectNum = 0, aspectDen = 0, rateNum = 0, rateDen = 0;
    LONG chroma = 0, profile = 0, level = 0, bitrate = 0;
    VARIANT_BOOL interlaced = VARIANT_FALSE;
    format->GetCompression(&code);
    format->GetWidth(&width);
    format->GetHeight(&height);
    format->GetDisplayAspect(&aspectNum, &aspectDen);
    format->GetFrameRate(&rateNum, &rateDen);
    format->GetChromaFormat(&chroma);
    format->GetProfileLevel(&profile, &level);
    format->GetInterlaced(&interlaced);
    format->GetBitrate(&bitrate);

    nlohmann::json j;
    j["codec"] = CodecName(code);
    j["width"] = width;
    j["height"] = height;
    if (aspectNum > 0 && aspectDen > 0) {
        // Both numbers are positive here, so the divisor is at least 1: 1920 and 1080 share 120
        // and give 16:9.
        LONG g = std::gcd(aspectNum, aspectDen);
        j["aspect"] = std::to_string(aspectNum / g) + ":" + std::to_string(aspectDen / g);
    } else {
        j["aspect"] = nullptr;
    }
    // The cast keeps the fraction: 30000 over 1001 is about 29.97, where integer division would
    // give 29.
    if (rateNum > 0 && rateDen > 0)
        j["frame_rate"] = static_cast<double>(rateNum) / rateDen;
    else
        j["frame_rate"] = nullptr;
    j["chroma"] = ChromaName(chroma);
    // MPEG-1 has no profile or level.
    j["profile"] = code == QET_FOURCC_MPG2 ? nlohmann::json(profile) : nlohmann::json(nullptr);
    // Both arms are wrapped because a LONG and nullptr have no common type for the conditional.
    j["level"] = code == QET_FOURCC_MPG2 ? nlohmann::json(level) : nlohmann::json(nullptr);
    j["interlaced"] = interlaced != VARIANT_FALSE;
    j["bitrate"] = bitrate;
    return j;
}

}  // namespace qetm2v
