// The pulldown mode a host hands the reader: one it was asked for, checked,
// or the default for the file.  The reader's own default is "coded"; a host
// reads the flags first and picks "film" for a stream whose pictures keep to
// a regular 3:2 cadence.
#pragma once

#include <string>
#include <string_view>

#include "hostkit/PulldownScan.h"

namespace QETHostKit {

// At least this share of the pictures in cadence makes a stream film.
inline constexpr double kFilmShare = 0.95;

// Whether text is one of the modes "Pulldown" takes.
bool IsPulldownMode(std::string_view text);

// "film" for a stream of these facts, or "coded".
std::string_view DefaultPulldown(const PulldownFacts& facts);

// Of the file's facts; "coded" too for a file that cannot be read, whose
// opening reports it.
std::string_view DefaultPulldown(const std::string& path);

}  // namespace QETHostKit
