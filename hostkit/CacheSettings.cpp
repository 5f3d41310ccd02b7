/*
 * Reads the environment into one CacheSettings value. An opt-out returns before anything else is
 * looked at; otherwise the first usable directory variable wins and the size limit is parsed after
 * it. Nothing is thrown: a bad value lands in problem, where a bad size replaces an earlier
 * message about the directory.
 */
#include "hostkit/CacheSettings.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace QETHostKit {

namespace {

std::string_view Env(const char* name) {
    const char* value = std::getenv(name);
    // Unset and empty look the same to the callers, and the view points into the environment's own
    // storage.
    return value ? std::string_view(value) : std::string_view();
}

}  // namespace

CacheSettings CacheSettingsFromEnvironment() {
    CacheSettings settings;
    if (const std::string_view off = Env("QETM2V_NO_CACHE"); !off.empty() && off != "0") {
        settings.wanted = false;
        return settings;
    }
    if (const std::string_view dir = Env("QETM2V_CACHE_DIR"); !dir.empty()) {
        settings.directory = dir;
    } else if (const std::string_view xdg = Env("XDG_CACHE_HOME"); !xdg.empty() && xdg.front() == '/') {
        // A relative XDG_CACHE_HOME is to be ignored.
        settings.directory = std::string(xdg) + "/qetm2v";
    } else if (const std::string_view home = Env("HOME"); !home.empty() && home.front() == '/') {
        settings.directory = std::string(home) + "/.cache/qetm2v";
    } else {
        settings.problem = "neither QETM2V_CACHE_DIR, XDG_CACHE_HOME nor HOME names a directory";
    }
    if (const std::string_view max = Env("QETM2V_CACHE_MAX_MB"); !max.empty()) {
        const std::string text(max);
        char* end = nullptr;
        errno = 0;
        const unsigned long long mb = std::strtoull(text.c_str(), &end, 10);
        // strtoull accepts a minus sign and wraps, hence the look at the first character. The cap
        // of 2^40 MiB keeps the shift within 64 bits, at 2^60 bytes.
        if (text.front() == '-' || errno == ERANGE || !end || *end != '\0' || mb > (std::uint64_t(1) << 40))
            settings.problem = "QETM2V_CACHE_MAX_MB is not a number of MiB: \"" + text + "\"";
        else
            settings.maxBytes = static_cast<std::uint64_t>(mb) << 20;
    }
    return settings;
}

}  // namespace QETHostKit
