// The pulldown mode a host hands the reader: one it was asked for, checked,
// or the hosts' default, "auto", which the reader's scan decides (film for a
// stream whose pictures keep to a regular 3:2 cadence, else coded).  The
// reader's own default is "coded".
#pragma once

#include <string_view>

#include "QETm2vFile3/Parameters.h"

namespace QETHostKit {

inline constexpr std::string_view kDefaultPulldown = qetparam::kPulldownAuto.Text();

// Whether text is one of the values "Pulldown" takes.
bool IsPulldownMode(std::string_view text);

}  // namespace QETHostKit
