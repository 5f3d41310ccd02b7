// A named shared-memory section inside the user's private scope, living as long
// as any process holds it.
//
// Lifetime protocol: every holder keeps a shared flock on its own descriptor of
// the object for as long as it has the object mapped.  An opener that gets the
// exclusive lock at once is alone (the object is new, or was left behind by
// holders that are all gone): it zero-fills the object, runs the initialiser and
// then downgrades to a shared lock.  Any other opener waits for a shared lock,
// which it gets once the initialiser is done.  After every grant one fstat
// checks that the object was not unlinked in the meantime (start again if so).
// A holder that leaves and then gets the exclusive lock at once was the last:
// it unlinks the object.  Only a holder of the exclusive lock ever unlinks, so
// a name is never removed under a live holder.  Objects left by a crashed last
// holder go at the next opening by this process's first sweep, or when
// the same name is opened again (it is then reused, zero-filled).
//
// The lock belongs to the open file description, which fork() shares: an
// object that a child inherited is closed there by unmapping it and closing
// the descriptor alone, which leaves the lock to the parent (exec drops them,
// they are close-on-exec).  A child that wants to hold the object in its own
// right opens it again.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "platform/OsCalls.h"
#include "platform/ProcessStamp.h"
#include "platform/UniqueFd.h"

namespace QETPlatform {

class SharedMemory {
public:
    enum State : int { Unusable = 0, Attached = 1, Created = 2 };

    SharedMemory() = default;
    ~SharedMemory();
    SharedMemory(SharedMemory&& o) noexcept;
    SharedMemory& operator=(SharedMemory&& o) noexcept;
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    // Opens or creates the object called name (see UserScope::ObjectFileName)
    // of exactly size bytes.  initialise runs on the zero-filled view only when
    // this opener is alone; returning false makes the opening fail.  Any failure
    // (scope refused, object not private, wrong size, no mapping) gives an
    // object in state Unusable.  use says what the object holds (to OsCalls).
    static SharedMemory Open(const std::string& name, std::size_t size,
                             const std::function<bool(void*)>& initialise = {}, SharedUse use = SharedUse::Section);

    State OpenState() const noexcept { return state_; }
    void* Data() const noexcept { return view_; }
    std::size_t Size() const noexcept { return size_; }
    // The file name of the object inside the scope directory.
    const std::string& FileName() const noexcept { return fileName_; }
    // Opened before a fork() this process came out of: the lock is the parent's.
    bool Inherited() const noexcept { return madeIn_.Inherited(); }

    // Leaves the object (unlinking it when this was the last holder).
    void Close() noexcept;

    // Removes this user's objects that nobody holds.  Open does this once per
    // process and scope directory by itself.
    static void SweepOrphans();

private:
    UniqueFd fd_;
    void* view_ = nullptr;
    std::size_t size_ = 0;
    State state_ = Unusable;
    std::string fileName_;
    std::string root_;
    ProcessStamp madeIn_;
};

}  // namespace QETPlatform
