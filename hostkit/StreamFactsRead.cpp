/*
 * Copies a reader's picture counts into a plain struct, all or nothing, and words their pulldown
 * as text.
 */
#include "hostkit/StreamFactsRead.h"

#include <cstdio>

namespace QETHostKit {

std::optional<StreamFactsRead> ReadStreamFacts(IUnknown* reader) {
    ComPtr<IQETm2vStreamFacts> facts;
    if (!reader || FAILED(reader->QueryInterface(IID_IQETm2vStreamFacts, facts.put_void())) || !facts) return {};
    StreamFactsRead f;
    LONGLONG frames = 0, fields = 0, pictures = 0, repeated = 0, top = 0, progressive = 0, cadence = 0;
    // S_FALSE would pass a FAILED test yet comes with -1 in each value, so only S_OK from all
    // three calls counts.
    if (facts->GetCodedPictures(&frames, &fields) != S_OK ||
        facts->GetShownPictures(&pictures, &repeated, &top, &progressive) != S_OK ||
        facts->GetCadence(&cadence, &f.filmShare) != S_OK)
        return {};
    f.codedFrames = frames;
    f.codedFields = fields;
    f.pictures = pictures;
    f.repeated = repeated;
    f.topFieldFirst = top;
    f.progressiveFrame = progressive;
    f.inCadence = cadence;
    return f;
}

std::string PulldownText(const StreamFactsRead& facts) {
    if (facts.repeated == 0) return "none";
    char text[96];
    // The boundary belongs to telecine: a share of 0.5 prints "50.0 % film" there, while 0.49
    // names the repeat count instead.
    if (facts.filmShare >= 0.5)
        std::snprintf(text, sizeof text, "3:2 soft telecine, %.1f %% film", facts.filmShare * 100.0);
    else
        std::snprintf(text, sizeof text, "repeat_first_field on %lld pictures, %.1f %% film", facts.repeated,
                      facts.filmShare * 100.0);
    return text;
}

}  // namespace QETHostKit
