// Makes an object for an owner without letting an exception out: what the
// making throws becomes the code the reader reports, bad_alloc the memory
// code and anything else the unexpected one, and the owner is left empty.
#pragma once

#include <memory>
#include <new>

#include "platform/ErrorCode.h"

namespace QETPlatform {

// make() returns a std::unique_ptr to T or to a class derived from it.
template <class T, class Make>
ErrorCode MakeOwned(std::unique_ptr<T>& owner, Make&& make) noexcept {
    try {
        owner = make();
        return ErrorCode::None;
    } catch (const std::bad_alloc&) {
        owner.reset();
        return ErrorCode::Memory;
    } catch (...) {
        owner.reset();
        return ErrorCode::Unexpected;
    }
}

}  // namespace QETPlatform
