/*
 * Keeps one process-wide table that pairs class identifiers with factories, filled with the
 * built-in components on first use. CreateComponent looks a factory up and runs it, while
 * SetComponentFactory and RestoreDefaultComponents change the table; they all take the same mutex
 * to touch it.
 */
#include "media/ComponentRegistry.h"

#include <mutex>
#include <utility>
#include <vector>

#include "media/MediaBuffer.h"
#include "media/StreamParser.h"
#include "media/VideoDecoder.h"
#include "media/VideoFormat.h"

namespace QETMedia {

namespace {

struct Registration {
    CLSID clsid;
    ComponentFactory factory;
};

std::vector<Registration> DefaultComponents() {
    return {
        {CLSID_StreamParser, &CreateComObject<StreamParser>},
        {CLSID_VideoDecoder, &CreateComObject<VideoDecoder>},
        {CLSID_MediaBuffer, &CreateComObject<MediaBuffer>},
        {CLSID_VideoFormat, &CreateComObject<VideoFormat>},
    };
}

struct Registry {
    std::mutex mutex;
    std::vector<Registration> entries = DefaultComponents();
};

// The local static is built on the first call, and the language makes that safe when several
// threads arrive together.
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

HRESULT CreateComponent(REFCLSID clsid, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // A copy, so the factory stays usable after the lock is released even if its entry is replaced
    // or erased meanwhile.
    ComponentFactory factory;
    {
        Registry& r = TheRegistry();
        std::lock_guard<std::mutex> lock(r.mutex);
        for (const Registration& e : r.entries)
            if (e.clsid == clsid) factory = e.factory;
    }
    // Called outside the lock: a factory may itself create components.
    if (!factory) return REGDB_E_CLASSNOTREG;
    return factory(riid, ppv);
}

ComponentFactory SetComponentFactory(REFCLSID clsid, ComponentFactory factory) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (auto it = r.entries.begin(); it != r.entries.end(); ++it) {
        if (it->clsid != clsid) continue;
        // Moved out before the entry is overwritten or erased, so the caller can install it again
        // later.
        ComponentFactory old = std::move(it->factory);
        if (factory) {
            it->factory = std::move(factory);
        } else {
            r.entries.erase(it);
        }
        return old;
    }
    // Nothing was registered: the empty factory returned below, if passed back to this function,
    // removes the new entry again.
    if (factory) r.entries.push_back({clsid, std::move(factory)});
    return {};
}

void RestoreDefaultComponents() {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.entries = DefaultComponents();
}

}  // namespace QETMedia
