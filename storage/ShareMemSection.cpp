#include "storage/ShareMemSection.h"

#include <sys/mman.h>

#include <bit>

#include "platform/AccessFault.h"

namespace QETStorage {

namespace {
constexpr std::size_t kPrefaultThreshold = 1u << 20;

std::int64_t FromLittleEndian(std::uint64_t v) {
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return static_cast<std::int64_t>(v);
}
std::uint64_t ToLittleEndian(std::int64_t value) {
    auto v = static_cast<std::uint64_t>(value);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}
}  // namespace

ShareMemSection::ShareMemSection(std::u16string_view path, std::int64_t count, std::uint32_t storageId,
                                 std::size_t elementSize, std::u16string_view variant)
    : elementCount_(count), names_(MakeShareMemNames(path, count, storageId, ShareMemUserName(), variant)) {
    if (count < 0 || count > kMaxElementCount) return;
    bytes_ = kHeaderSize + static_cast<std::size_t>(count) * elementSize;
    Open();
}

ShareMemSection::~ShareMemSection() = default;

void ShareMemSection::Open() {
    // Without its mutex the section could not be shared safely, so a missing
    // mutex leaves the array unusable.
    mutex_ = QETPlatform::NamedMutex(ScopedObjectName(names_.mutexName));
    if (!mutex_.Valid()) return;
    // Bounded: a holder that is stopped would keep this opening (and the
    // host's OpenFile) waiting for as long as it stays stopped.  Past the
    // bound the section is opened all the same: SharedMemory's own locking
    // makes the opening safe, and every use of the contents takes the mutex
    // again (and sees the holder that is still in).
    const QETPlatform::NamedMutexLock lock(mutex_, kMutexWait);
    section_ = QETPlatform::SharedMemory::Open(ScopedObjectName(names_.sectionName), bytes_);
    openState_ = section_.OpenState();
    if (openState_ != 0) capacity_ = elementCount_;
}

void ShareMemSection::Reopen() {
    section_.Close();
    mutex_ = QETPlatform::NamedMutex();
    openState_ = 0;
    capacity_ = 0;
    if (bytes_ != 0) Open();
}

bool ShareMemSection::HasView() noexcept {
    if (section_.Data()) return true;
    openState_ = 0;
    return false;
}

bool ShareMemSection::ReadBytes(std::size_t offset, void* out, std::size_t size) noexcept {
    if (!HasView()) return false;
    if (offset > section_.Size() || size > section_.Size() - offset) return false;
    return QETPlatform::GuardedCopy(out, View() + offset, size);
}

bool ShareMemSection::WriteBytes(std::size_t offset, const void* in, std::size_t size) noexcept {
    if (!HasView()) return false;
    if (offset > section_.Size() || size > section_.Size() - offset) return false;
    if (size >= kPrefaultThreshold) {
        // One call that makes the pages beats a page fault per 4 KiB on tmpfs.
        // Advisory only: without it the copy below faults the pages in.
        const std::uintptr_t page = 4096;
        const auto start = reinterpret_cast<std::uintptr_t>(View() + offset) & ~(page - 1);
        const auto end = reinterpret_cast<std::uintptr_t>(View() + offset + size);
        ::madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
    }
    return QETPlatform::GuardedCopy(View() + offset, in, size);
}

bool ShareMemSection::ReadStoredCount(std::int64_t* value) noexcept {
    std::uint64_t raw = 0;
    if (!ReadBytes(0, &raw, sizeof raw)) return false;
    *value = FromLittleEndian(raw);
    return true;
}

std::int64_t ShareMemSection::GetStoredCount() noexcept {
    std::int64_t value = -1;
    return ReadStoredCount(&value) ? value : -1;
}

void ShareMemSection::SetStoredCount(std::int64_t value) noexcept {
    const std::uint64_t raw = ToLittleEndian(value);
    WriteBytes(0, &raw, sizeof raw);
}

}  // namespace QETStorage
