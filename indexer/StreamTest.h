// Whether a file looks like an MPEG video elementary stream: its first
// 327,680 bytes hold both a sequence header and a group-of-pictures start code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ErrorCode.h"

namespace NM2VIndexer {

using QETPlatform::ErrorCode;

inline constexpr std::size_t kStreamTestBytes = 327680;

// Returns None with *looksLikeStream set, or an error code leaving it
// unwritten: Memory no memory for the buffer, FileAccess the file cannot be
// opened (also a directory, FIFO or device), StreamClosed fewer than 8 bytes
// could be read.
ErrorCode RunStreamTest(const std::u16string& fileName, bool* looksLikeStream);

// The decision on bytes already read (any count).
bool HasSequenceAndGroupStartCodes(const unsigned char* bytes, std::size_t count);

}  // namespace NM2VIndexer
