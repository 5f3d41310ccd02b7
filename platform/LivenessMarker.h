// A named marker that says "some live process holds this": an object of the
// user's scope on which the holder keeps an exclusive flock.  The kernel drops
// the lock when the holder's process ends in any way, so a marker can never
// outlive its holder.
#pragma once

#include <string>

#include "platform/ProcessStamp.h"
#include "platform/UniqueFd.h"

namespace QETPlatform {

class LivenessMarker {
public:
    LivenessMarker() = default;
    ~LivenessMarker() { Release(); }
    LivenessMarker(LivenessMarker&&) noexcept = default;
    LivenessMarker& operator=(LivenessMarker&& o) noexcept {
        if (this != &o) {
            Release();
            fd_ = std::move(o.fd_);
            name_ = std::move(o.name_);
            root_ = std::move(o.root_);
            madeIn_ = o.madeIn_;
        }
        return *this;
    }

    // Takes the marker called name; false if another holder has it or the
    // scope cannot be used.
    bool Acquire(const std::string& name);
    // A marker inherited through fork() is the parent's: not held here.
    bool Held() const noexcept { return fd_.Valid() && !madeIn_.Inherited(); }
    // Gives it up and removes its object; in a child forked since the
    // marker was taken only closes the descriptor (the parent still holds it).
    void Release() noexcept;

    // Removes the marker called name when nobody holds it: the one a killed
    // holder left behind.
    static void RemoveIfUnheld(const std::string& name) noexcept;

    // Whether any holder (in this or another process) has the marker; when
    // it has, *holderPid gets the holder's process id (0 if unknown).
    static bool IsHeld(const std::string& name, long* holderPid = nullptr);

private:
    UniqueFd fd_;
    std::string name_;
    std::string root_;
    ProcessStamp madeIn_;
};

}  // namespace QETPlatform
