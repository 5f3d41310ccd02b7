/*
 * Names and tags of the container kinds come from one table, searched by kind in one direction and
 * by tag in the other, so a tag given out for a listed kind reads back as the same kind.
 */
#include "demux/ContainerKind.h"

#include <array>

namespace QETDemux {

namespace {

struct KindText {
    ContainerKind kind;
    std::string_view name;
    std::string_view tag;
};

constexpr std::array<KindText, 5> kKinds = {{
    {ContainerKind::Elementary, "elementary stream", "es"},
    {ContainerKind::SystemStream, "MPEG-1 system stream", "system"},
    {ContainerKind::ProgramStream, "MPEG-2 program stream", "ps"},
    {ContainerKind::TransportStream, "MPEG-2 transport stream", "ts"},
    {ContainerKind::M2ts, "MPEG-2 transport stream (M2TS)", "m2ts"},
}};

const KindText& TextOf(ContainerKind kind) noexcept {
    for (const KindText& k : kKinds)
        if (k.kind == kind) return k;
    // A value outside the table is described as the first row, the elementary stream, so that row
    // must stay first.
    return kKinds[0];
}

}  // namespace

std::string_view ContainerKindName(ContainerKind kind) noexcept { return TextOf(kind).name; }

std::string_view ContainerKindTag(ContainerKind kind) noexcept { return TextOf(kind).tag; }

// Tags match exactly, case included; on false *kind is left untouched, and a null kind just tests
// the tag.
bool ContainerKindFromTag(std::string_view tag, ContainerKind* kind) noexcept {
    for (const KindText& k : kKinds) {
        if (k.tag != tag) continue;
        if (kind) *kind = k.kind;
        return true;
    }
    return false;
}

}  // namespace QETDemux
