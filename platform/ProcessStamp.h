// Remembers the process an object was made in.  After fork() the child holds
// copies of its parent's objects, but none of their threads (only the forking
// one goes on), and it shares their open file descriptions with the parent,
// and so the flocks on them: an object that owns threads or locks of the
// kernel asks Inherited() before it waits for the one or changes the other.
#pragma once

#include <sys/types.h>
#include <unistd.h>

namespace QETPlatform {

class ProcessStamp {
public:
    ProcessStamp() noexcept : pid_(::getpid()) {}

    // True in a child forked since the stamp was made (or last renewed).
    bool Inherited() const noexcept { return ::getpid() != pid_; }
    // The object is this process's own from now on.
    void Renew() noexcept { pid_ = ::getpid(); }

private:
    pid_t pid_;
};

}  // namespace QETPlatform
