// Whether a file looks like an MPEG video stream the reader can open: an
// elementary stream whose first 327,680 bytes hold both a sequence header
// and a group-of-pictures start code, or a container (program, system or
// transport stream) that carries MPEG-1/2 video that is not scrambled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "indexer/ContainerHead.h"
#include "platform/ErrorCode.h"

namespace NM2VIndexer {

using QETPlatform::ErrorCode;

inline constexpr std::size_t kRecognitionBytes = 327680;

// Returns None with *looksLikeStream set, or an error code leaving it
// unwritten: Memory no memory for the buffer, FileAccess the file cannot be
// opened (also a directory, FIFO or device), StreamClosed fewer than 8 bytes
// could be read.  head, when given, receives what the container holds (an
// elementary stream's kind only).
ErrorCode RecognizeStream(const std::u16string& fileName, bool* looksLikeStream, ContainerHead* head = nullptr);

// The decision on bytes already read (any count).
bool HasSequenceAndGroupStartCodes(const unsigned char* bytes, std::size_t count);

}  // namespace NM2VIndexer
