/*
 * Copies the container details out of a reader's COM interface into a plain ContainerFacts, whose
 * methods then format them without the reader. A missing interface or a failed get_Container
 * yields nothing at all, while later failures only leave their part of the facts empty.
 */
#include "hostkit/ContainerFacts.h"

#include <cstdio>

#include "hostkit/BstrText.h"

namespace QETHostKit {

std::string ContainerFacts::IdText(long id) const {
    char text[32];
    // The kind is tested first, since the same number reads differently: 256 is "PID 0x0100" in a
    // transport stream. Elsewhere 0xBD80 keeps only its low byte, "substream 0x80", and 0xE0 gives
    // "stream 0xE0".
    if (qetcontainer::IsTransportKind(kind))
        std::snprintf(text, sizeof text, "PID 0x%04lX", id);
    else if (id > 0xFF)
        std::snprintf(text, sizeof text, "substream 0x%02lX", id & 0xFF);
    else
        std::snprintf(text, sizeof text, "stream 0x%02lX", id);
    return text;
}

std::string ContainerFacts::Summary() const {
    if (!IsContainer()) return std::string(Name());
    return std::string(Name()) + ", video " + IdText(stream);
}

std::string ContainerFacts::OthersText() const {
    std::string text;
    for (const ContainerStreamFacts& s : streams) {
        if (s.id == stream) continue;
        if (!text.empty()) text += ", ";
        text += s.codec + " (" + IdText(s.id) + ")";
    }
    return text;
}

std::optional<ContainerFacts> ReadContainerFacts(Im2vFile3* reader) {
    ComPtr<IQETm2vContainerInspect> inspect;
    if (FAILED(reader->QueryInterface(IID_IQETm2vContainerInspect, inspect.put_void())) || !inspect)
        return std::nullopt;
    ContainerFacts facts;
    LONG kind = 0, stream = 0, count = 0;
    if (FAILED(inspect->get_Container(&kind, &stream))) return std::nullopt;
    facts.kind = kind;
    facts.stream = stream;
    // The result can go unchecked because count stays 0 on a failure that leaves it alone.
    inspect->get_StreamCount(&count);
    for (LONG i = 0; i < count; ++i) {
        LONG id = 0, type = 0;
        BSTR codec = nullptr;
        if (inspect->GetStream(i, &id, &codec, &type) != S_OK) continue;
        facts.streams.push_back({id, Utf8(codec), type});
        SysFreeString(codec);
    }
    LONGLONG cc = -1, sync = -1, dropped = -1;
    // Success codes other than S_OK are turned away too, so the optionals stay empty and unknown
    // is not shown as zero.
    if (inspect->GetDemuxCounts(&cc, &sync, &dropped) == S_OK) {
        facts.continuityErrors = cc;
        facts.syncLosses = sync;
        facts.droppedPackets = dropped;
    }
    LONGLONG pts = -1;
    if (inspect->get_FirstPts(&pts) == S_OK) facts.firstPts = pts;
    return facts;
}

}  // namespace QETHostKit
