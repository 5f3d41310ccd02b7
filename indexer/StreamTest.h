// Whether a file looks like an MPEG video elementary stream: its first
// 327,680 bytes hold both a sequence header and a group-of-pictures start code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace NM2VIndexer {

inline constexpr std::size_t kStreamTestBytes = 327680;

// Returns 0 with *looksLikeStream set, or an error code leaving it unwritten:
// 2 no memory for the buffer, 3 the file cannot be opened (also a directory,
// FIFO or device), 24 fewer than 8 bytes could be read.
std::uint32_t RunStreamTest(const std::u16string& fileName, bool* looksLikeStream);

// The decision on bytes already read (any count).
bool HasSequenceAndGroupStartCodes(const unsigned char* bytes, std::size_t count);

}  // namespace NM2VIndexer
