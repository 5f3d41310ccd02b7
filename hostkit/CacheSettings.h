// Where the hosts keep their index cache and how large it may grow, from the
// environment: QETM2V_NO_CACHE (set, and not "0": no cache), QETM2V_CACHE_DIR
// (else $XDG_CACHE_HOME/qetm2v, else ~/.cache/qetm2v) and QETM2V_CACHE_MAX_MB
// (256 by default).
#pragma once

#include <cstdint>
#include <string>

namespace QETHostKit {

inline constexpr std::uint64_t kDefaultCacheMaxBytes = std::uint64_t(256) << 20;

struct CacheSettings {
    bool wanted = true;     // false: QETM2V_NO_CACHE asked for none
    std::string directory;  // empty when none can be named; problem says why
    std::uint64_t maxBytes = kDefaultCacheMaxBytes;
    std::string problem;  // a value that cannot be used, for the one note
};

CacheSettings CacheSettingsFromEnvironment();

}  // namespace QETHostKit
