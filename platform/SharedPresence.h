// A per-name meeting point in the user's scope that says "someone is in the
// middle of something here": each present party keeps a shared flock on the
// object, and a party that must not act while anyone is present takes the
// exclusive lock, waiting a bounded time.  The kernel drops the locks of a
// process that ends in any way, so a killed party never keeps others out.
// The object is removed by whoever finds itself alone on leaving.
#pragma once

#include <chrono>
#include <string>

#include "platform/ProcessStamp.h"
#include "platform/UniqueFd.h"

namespace QETPlatform {

class SharedPresence {
public:
    SharedPresence() = default;
    ~SharedPresence() { Leave(); }
    SharedPresence(const SharedPresence&) = delete;
    SharedPresence& operator=(const SharedPresence&) = delete;

    // Becomes present at the object called name.  While an exclusive holder
    // is in, waits for it at most limit; false when the scope cannot be used
    // or the wait ran out (then nothing is held).
    bool Join(const std::string& name, std::chrono::milliseconds limit = std::chrono::milliseconds(2000));
    // A presence inherited through fork() is the parent's: not joined here.
    bool Joined() const noexcept { return fd_.Valid() && !madeIn_.Inherited(); }
    // Stops being present; removes the object when nobody else is.  In a
    // child forked since the join it only closes the descriptor: the shared
    // lock stays the parent's.
    void Leave() noexcept;

private:
    UniqueFd fd_;
    std::string fileName_;
    std::string root_;
    ProcessStamp madeIn_;
};

// Holds the object called name exclusively for its own life: while it does,
// nobody is present and nobody can join.  Waits for the present parties to
// leave for at most limit; Acquired() is false when they did not (or the scope
// cannot be used), and then nothing is held.  Removes the object at the end.
class PresenceExclusion {
public:
    PresenceExclusion(const std::string& name, std::chrono::milliseconds limit);
    ~PresenceExclusion();
    PresenceExclusion(const PresenceExclusion&) = delete;
    PresenceExclusion& operator=(const PresenceExclusion&) = delete;
    bool Acquired() const noexcept { return fd_.Valid(); }

private:
    UniqueFd fd_;
    std::string fileName_;
    std::string root_;
    ProcessStamp madeIn_;
};

// Whether the scope directory holds an object called name (as named by
// UserScope::ObjectFileName).
bool ScopeObjectExists(const std::string& name);

}  // namespace QETPlatform
