// Owns a shared read-write mapping of a descriptor and unmaps it on
// destruction unless released.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <utility>

#include "platform/OsCalls.h"

namespace QETPlatform {

class MappedView {
public:
    MappedView() = default;
    // Maps size bytes of fd from offset 0; Valid() tells whether it worked.
    MappedView(int fd, std::size_t size, SharedUse use) noexcept : data_(Os().MapShared(use, fd, size)), size_(size) {
        if (data_ == MAP_FAILED) data_ = nullptr;
    }
    ~MappedView() {
        if (data_) ::munmap(data_, size_);
    }
    MappedView(MappedView&& o) noexcept : data_(std::exchange(o.data_, nullptr)), size_(o.size_) {}
    MappedView& operator=(MappedView&& o) noexcept {
        std::swap(data_, o.data_);
        std::swap(size_, o.size_);
        return *this;
    }
    MappedView(const MappedView&) = delete;
    MappedView& operator=(const MappedView&) = delete;

    bool Valid() const noexcept { return data_ != nullptr; }
    void* Data() const noexcept { return data_; }
    // Hands the mapping over to the caller, who unmaps it.
    void* Release() noexcept { return std::exchange(data_, nullptr); }

private:
    void* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace QETPlatform
