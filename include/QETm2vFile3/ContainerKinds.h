// The container kinds of IQETm2vContainerInspect by name: a short tag for
// documents, object names and JSON, and the name a person reads.
// Header-only: the library and its hosts name the kinds alike.
#pragma once

#include <string_view>

#include "Im2vFile3.h"

namespace qetcontainer {

struct KindNames {
    LONG code;  // QET_CONTAINER_*
    std::string_view tag;
    std::string_view name;
};

inline constexpr KindNames kKinds[] = {
    {QET_CONTAINER_ELEMENTARY, "es", "elementary stream"},
    {QET_CONTAINER_SYSTEM, "system", "MPEG-1 system stream"},
    {QET_CONTAINER_PROGRAM, "ps", "MPEG-2 program stream"},
    {QET_CONTAINER_TRANSPORT, "ts", "MPEG-2 transport stream"},
    {QET_CONTAINER_M2TS, "m2ts", "MPEG-2 transport stream (M2TS)"},
};

// The row of a kind; the elementary stream's for a code outside the table.
constexpr const KindNames& KindOf(LONG code) {
    for (const KindNames& k : kKinds)
        if (k.code == code) return k;
    return kKinds[0];
}

constexpr bool IsTransportKind(LONG code) { return code == QET_CONTAINER_TRANSPORT || code == QET_CONTAINER_M2TS; }

}  // namespace qetcontainer
