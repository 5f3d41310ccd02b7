#include "hostkit/VideoFormatFacts.h"

#include <numeric>

#include "hostkit/ContainerFacts.h"
#include "hostkit/FirstPicture.h"
#include "hostkit/SequenceBitrate.h"

namespace QETHostKit {

namespace {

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
        case QET_CHROMA_420:
            return "4:2:0";
        case QET_CHROMA_422:
            return "4:2:2";
        case QET_CHROMA_444:
            return "4:4:4";
        default:
            return "unknown";
    }
}

// The profile nibble keeps the escape bit (8): then the level nibble names a
// profile of its own, with the level it implies.
void NameProfileLevel(LONG profile, LONG level, VideoFormatFacts* f) {
    if (profile & 8) {
        switch (level) {
            case 0x5:
                f->profile = "4:2:2";
                f->level = "Main";
                return;
            case 0x2:
                f->profile = "4:2:2";
                f->level = "High";
                return;
            case 0xE:
            case 0xD:
                f->profile = "Multi-view";
                f->level = level == 0xE ? "Low" : "Main";
                return;
            case 0xB:
            case 0xA:
                f->profile = "Multi-view";
                f->level = level == 0xB ? "High 1440" : "High";
                return;
            default:
                return;
        }
    }
    switch (profile) {
        case 1:
            f->profile = "High";
            break;
        case 2:
            f->profile = "Spatially Scalable";
            break;
        case 3:
            f->profile = "SNR Scalable";
            break;
        case 4:
            f->profile = "Main";
            break;
        case 5:
            f->profile = "Simple";
            break;
        default:
            break;
    }
    switch (level) {
        case 4:
            f->level = "High";
            break;
        case 6:
            f->level = "High 1440";
            break;
        case 8:
            f->level = "Main";
            break;
        case 10:
            f->level = "Low";
            break;
        default:
            break;
    }
}

// "progressive" when most shown pictures are progressive frames, else the
// field most of them show first; "" when the reader has no counts.
std::string MostPicturesFieldOrder(Im2vFile3* reader) {
    ComPtr<IQETm2vStreamFacts> counts;
    LONGLONG pictures = 0, repeated = 0, topFirst = 0, progressive = 0;
    if (FAILED(reader->QueryInterface(IID_IQETm2vStreamFacts, counts.put_void())) || !counts ||
        counts->GetShownPictures(&pictures, &repeated, &topFirst, &progressive) != S_OK || pictures <= 0)
        return {};
    if (2 * progressive > pictures) return "progressive";
    return 2 * topFirst >= pictures ? "tff" : "bff";
}

}  // namespace

std::optional<VideoFormatFacts> ReadVideoFormat(IUnknown* unknown) {
    ComPtr<IVideoFormat> format;
    if (!unknown || FAILED(unknown->QueryInterface(IID_IVideoFormat, format.put_void())) || !format)
        return std::nullopt;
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

    VideoFormatFacts f;
    f.codec = CodecName(code);
    // MPEG-1 has no profile or level.
    if (code == QET_FOURCC_MPG2) {
        NameProfileLevel(profile, level, &f);
        f.profileCode = profile;
        f.levelCode = level;
    }
    f.width = width;
    f.height = height;
    if (aspectNum > 0 && aspectDen > 0) {
        const LONG g = std::gcd(aspectNum, aspectDen);
        f.aspectNum = aspectNum / g;
        f.aspectDen = aspectDen / g;
        if (width > 0 && height > 0) {
            // Pixels as wide as the picture's share of the display aspect.
            const long long num = static_cast<long long>(f.aspectNum) * height;
            const long long den = static_cast<long long>(f.aspectDen) * width;
            const long long h = std::gcd(num, den);
            f.sarNum = static_cast<long>(num / h);
            f.sarDen = static_cast<long>(den / h);
        }
    }
    if (rateNum > 0 && rateDen > 0) {
        f.rateNum = rateNum;
        f.rateDen = rateDen;
    }
    f.chroma = ChromaName(chroma);
    f.interlaced = interlaced != VARIANT_FALSE;
    f.bitrate = bitrate;
    return f;
}

std::optional<VideoFormatFacts> ReadStreamFormat(Im2vFile3* reader, const std::string& path) {
    ComPtr<IUnknown> format;
    if (!reader || FAILED(reader->get_videoFormat(format.put()))) return std::nullopt;
    std::optional<VideoFormatFacts> facts = ReadVideoFormat(format.get());
    if (!facts) return facts;
    // MPEG-1 pictures are frames.  The sequence's interlaced flag is not
    // asked: the film timeline clears it, and the pictures keep their fields.
    // A bare stream's first picture gives the order, as ffprobe takes it.  In
    // a container the file's bytes are packets of any of its streams: there
    // the scan's count of the served stream's pictures decides.
    const std::optional<ContainerFacts> container = ReadContainerFacts(reader);
    if (facts->codec != "mpeg2video") {
        facts->fieldOrder = "progressive";
    } else if (!container || !container->IsContainer()) {
        if (const std::optional<PictureCoding> first = ReadFirstPictureCoding(path))
            facts->fieldOrder = FieldOrderName(*first);
    } else {
        facts->fieldOrder = MostPicturesFieldOrder(reader);
    }
    if (!container || !container->IsContainer()) facts->maxBitrate = ReadFirstSequenceBitrate(path).value_or(0);
    return facts;
}

}  // namespace QETHostKit
