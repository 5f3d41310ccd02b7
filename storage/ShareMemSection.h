// The untyped body of a shared-memory array: its two names, its named mutex,
// its section and view, the open state, and bounds-checked, fault-guarded
// access to the bytes of the view.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/NamedMutex.h"
#include "platform/SharedMemory.h"
#include "storage/ShareMemNames.h"

namespace QETStorage {

class ShareMemSection {
public:
    // Offset of element 0; the 8 bytes before it are the header word.
    static constexpr std::size_t kHeaderSize = 8;
    // Element counts above this do not fit an index table and are refused.
    static constexpr std::int64_t kMaxElementCount = 0xFFFFFFFFll;
    // How long opening and every locked operation wait for the mutex: a
    // holder that is stopped (or stuck) keeps it for as long as it stays so,
    // and nobody may wait on that without end.
    static constexpr std::chrono::milliseconds kMutexWait{1000};

    // variant: see MakeShareMemNames.
    ShareMemSection(std::u16string_view path, std::int64_t count, std::uint32_t storageId, std::size_t elementSize,
                    std::u16string_view variant = {});
    virtual ~ShareMemSection();
    ShareMemSection(const ShareMemSection&) = delete;
    ShareMemSection& operator=(const ShareMemSection&) = delete;

    // Lets go of the section and its mutex and opens both again: a child
    // forked since the opening then holds them in its own right, not through
    // its parent's descriptors.
    void Reopen();

    // 0 unusable, 1 attached to an existing section, 2 created it (zero-filled).
    int OpenState() const noexcept { return openState_; }
    std::int64_t ElementCount() const noexcept { return elementCount_; }
    // Elements the section has room for; fixed at construction.
    std::int64_t Capacity() const noexcept { return capacity_; }
    const std::u16string& SectionName() const noexcept { return names_.sectionName; }
    // Every name of this storage.
    const ShareMemNames& Names() const noexcept { return names_; }
    // File name of the section's object inside the user's scope directory.
    const std::string& ObjectFileName() const noexcept { return section_.FileName(); }
    unsigned char* View() const noexcept { return static_cast<unsigned char*>(section_.Data()); }

    // The array's mutex, for a NamedMutexLock.
    QETPlatform::NamedMutex& Mutex() noexcept { return mutex_; }
    // Holds the mutex for a scope, waiting for it at most `wait`; Owns() is
    // false when the time ran out.
    QETPlatform::NamedMutexLock LockFor(std::chrono::milliseconds wait = kMutexWait) noexcept {
        return QETPlatform::NamedMutexLock(mutex_, wait);
    }
    // Taking and leaving it by hand, for a holder that spans several calls;
    // LockMutex is false when it cannot be taken.
    bool LockMutex() noexcept { return mutex_.Lock(); }
    void UnlockMutex() noexcept { mutex_.Unlock(); }

    // The header word, or -1 with no view (open state becomes 0) or on a fault.
    std::int64_t GetStoredCount() noexcept;
    void SetStoredCount(std::int64_t value) noexcept;

protected:
    // Copies between the view and plain memory at a byte offset of the view.
    // False with no view (open state becomes 0), for a range outside the
    // section, or on an access fault (open state kept).
    bool ReadBytes(std::size_t offset, void* out, std::size_t size) noexcept;
    bool WriteBytes(std::size_t offset, const void* in, std::size_t size) noexcept;
    bool HasView() noexcept;
    // The header word; false with no view or on a fault.
    bool ReadStoredCount(std::int64_t* value) noexcept;

    std::int64_t elementCount_ = 0;

private:
    void Open();

    QETPlatform::NamedMutex mutex_;
    QETPlatform::SharedMemory section_;
    std::int64_t capacity_ = 0;
    std::size_t bytes_ = 0;  // header and elements; 0 for a refused count
    ShareMemNames names_;
    int openState_ = 0;
};

}  // namespace QETStorage
