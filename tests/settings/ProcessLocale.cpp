/*
 * Puts the process under a German locale and puts the former one back at the end. The installed
 * locale is tried first, then one built by localedef and found through a temporary LOCPATH.
 */
#include "ProcessLocale.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "tests/support/TestStreams.h"

namespace qet_settings_test {

namespace {

constexpr const char* kName = "de_DE.UTF-8";

bool TrySet() {
    return std::setlocale(LC_ALL, kName) != nullptr && std::strcmp(std::localeconv()->decimal_point, ",") == 0;
}

}  // namespace

GermanProcessLocale::GermanProcessLocale() {
    const char* now = std::setlocale(LC_ALL, nullptr);
    // Copied, because a later setlocale call may overwrite the string returned.
    previous_ = now ? now : "C";
    if (TrySet()) {
        active_ = true;
        return;
    }
    const std::string dir = std::string(QET_BINARY_DIR) + "/test-locales";
    std::filesystem::create_directories(dir);
    // A locale built by an earlier run is used again.
    if (!std::filesystem::exists(dir + "/" + kName + "/LC_NUMERIC")) {
        qet_test::RunCommand("localedef -i de_DE -f UTF-8 '" + dir + "/" + kName + "' >/dev/null 2>&1");
    }
    const char* oldPath = std::getenv("LOCPATH");
    // Copied before setenv, which may invalidate the pointer from getenv.
    const std::string saved = oldPath ? oldPath : "";
    setenv("LOCPATH", dir.c_str(), 1);
    active_ = TrySet();
    if (oldPath)
        setenv("LOCPATH", saved.c_str(), 1);
    else
        unsetenv("LOCPATH");
    if (!active_) reason_ = "de_DE.UTF-8 is not installed and localedef could not build it";
}

GermanProcessLocale::~GermanProcessLocale() {
    if (active_) std::setlocale(LC_ALL, previous_.c_str());
}

}  // namespace qet_settings_test
