// Runs a test under a process locale whose decimal separator is ",".
#pragma once

#include <string>

namespace qet_settings_test {

// Switches the process (setlocale) to de_DE.UTF-8 for its lifetime, building
// the locale into the build tree with localedef when the system lacks it.
// Active() is false when neither works; Reason() then says why.
class GermanProcessLocale {
public:
    GermanProcessLocale();
    ~GermanProcessLocale();
    GermanProcessLocale(const GermanProcessLocale&) = delete;
    GermanProcessLocale& operator=(const GermanProcessLocale&) = delete;

    bool Active() const { return active_; }
    const std::string& Reason() const { return reason_; }

private:
    bool active_ = false;
    std::string previous_;
    std::string reason_;
};

}  // namespace qet_settings_test
