#include "settings/ClassicNumber.h"

#include <locale.h>

#include <charconv>
#include <clocale>
#include <cstdio>

namespace NM2VSettings {

std::string FormatNumber(double value) {
    // std::to_chars ignores every locale and rounds exactly as printf does;
    // DBL_MAX in fixed notation takes 309 digits.
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}

namespace {

locale_t ClassicLocale() {
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return classic;
}

// Switches the calling thread to a locale for one scope.
class ThreadLocaleScope {
public:
    explicit ThreadLocaleScope(locale_t locale) : previous_(locale ? uselocale(locale) : nullptr) {}
    ~ThreadLocaleScope() {
        if (previous_) uselocale(previous_);
    }
    ThreadLocaleScope(const ThreadLocaleScope&) = delete;
    ThreadLocaleScope& operator=(const ThreadLocaleScope&) = delete;

private:
    locale_t previous_;
};

}  // namespace

double ScanNumber(std::string_view text) {
    // sscanf needs a terminated string; element texts never hold NUL, and one
    // that did would end the number there as it does for scanf.
    const std::string terminated(text);
    double value = 0.0;
    ThreadLocaleScope classic(ClassicLocale());
    if (std::sscanf(terminated.c_str(), " %lf", &value) != 1) value = 0.0;
    return value;
}

}  // namespace NM2VSettings
