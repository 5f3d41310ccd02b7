// Touching memory that may fault: a mapping of a shared object that another
// process truncated raises SIGBUS on access.  Inside a guard such a fault makes
// the guarded operation fail instead of killing the process; faults outside
// any guard go on to whatever handler was installed before (by default the
// process dies as usual).
#pragma once

#include <cstddef>

namespace QETPlatform {

// Runs fn(context); false when it was cut short by SIGBUS.  fn must not hold
// resources that need unwinding (no allocation, no locks): on a fault control
// leaves it by a non-local jump.
bool RunGuarded(void (*fn)(void* context), void* context) noexcept;

// memcpy under a guard.
bool GuardedCopy(void* destination, const void* source, std::size_t size) noexcept;

// memset under a guard.
bool GuardedFill(void* destination, int value, std::size_t size) noexcept;

}  // namespace QETPlatform
