// Lock-discipline annotations for clang's -Wthread-safety analysis; other
// compilers see nothing.
#pragma once

#if defined(__clang__)
#define QET_TSA(x) __attribute__((x))
#else
// Drops its argument, so an annotation may name a mutex or use an attribute that the other
// compilers do not know.
#define QET_TSA(x)
#endif

#define QET_CAPABILITY(name) QET_TSA(capability(name))
#define QET_SCOPED_CAPABILITY QET_TSA(scoped_lockable)
#define QET_GUARDED_BY(m) QET_TSA(guarded_by(m))
#define QET_REQUIRES(...) QET_TSA(requires_capability(__VA_ARGS__))
#define QET_EXCLUDES(...) QET_TSA(locks_excluded(__VA_ARGS__))
#define QET_ACQUIRE(...) QET_TSA(acquire_capability(__VA_ARGS__))
#define QET_RELEASE(...) QET_TSA(release_capability(__VA_ARGS__))
#define QET_ACQUIRED_BEFORE(...) QET_TSA(acquired_before(__VA_ARGS__))
// Turns the analysis off inside the function it marks, so the locking there is checked by nobody.
#define QET_NO_THREAD_SAFETY_ANALYSIS QET_TSA(no_thread_safety_analysis)
