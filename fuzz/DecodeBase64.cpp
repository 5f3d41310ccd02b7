// Any text through the decoder: the count pass and the decoding pass must
// agree, a short buffer must never be written past, and encoding the bytes
// and decoding them again must give them back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "settings/Base64.h"

using namespace NM2VSettings;

namespace {

template <class Char>
void Check(const Char* text, std::size_t length) {
    std::size_t count = 0;
    if (DecodeBase64(text, length, nullptr, &count)) std::abort();
    std::vector<std::uint8_t> bytes(count + 1, 0xA5);
    std::size_t capacity = count;
    if (!DecodeBase64(text, length, bytes.data(), &capacity) || capacity != count) std::abort();
    if (bytes[count] != 0xA5) std::abort();
    if (count > 0) {
        // One byte short: refused, the count still reported, nothing written past.
        std::vector<std::uint8_t> shortBuffer(count, 0x5A);
        capacity = count - 1;
        if (DecodeBase64(text, length, shortBuffer.data(), &capacity) || capacity != count) std::abort();
        if (shortBuffer[count - 1] != 0x5A) std::abort();

        auto encoded = EncodeBase64(bytes.data(), static_cast<std::int32_t>(count));
        if (!encoded) std::abort();
        auto back = DecodeBase64Text(*encoded);
        if (!back || back->size() != count || std::memcmp(back->data(), bytes.data(), count) != 0) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Check(reinterpret_cast<const char*>(data), size);
    std::u16string wide(size / 2, u'\0');
    if (!wide.empty()) std::memcpy(wide.data(), data, wide.size() * 2);
    Check(wide.data(), wide.size());
    return 0;
}
