// The reader family's internal error codes: what an operation returns inside
// the component and what ReportError turns into a result code and an error
// object.  None is success.  Codes 11 to 23 serve other readers of the family.
#pragma once

#include <cstdint>

namespace QETPlatform {

// (clang-format 14 would glue the brace to the type after the attribute.)
// clang-format off
enum class [[nodiscard]] ErrorCode : std::uint32_t {
    // clang-format on
    None = 0,
    Busy = 1,
    Memory = 2,
    FileAccess = 3,
    FileFormat = 4,
    VideoFormatUnsupported = 5,
    AudioFormatUnsupported = 6,
    InvalidOperation = 7,
    InvalidArgument = 8,
    NotInstalled = 9,
    IndexOutOfRange = 10,
    QuickTimeContainer = 11,
    QuickTimeVideoDescription = 12,
    QuickTimeAudioDescription = 13,
    QuickTimeAudioCodec = 14,
    QuickTimeVideoCodec = 15,
    AviContainer = 16,
    AcmAudioCodec = 17,
    AcmVideoCodec = 18,
    DvdProtected = 19,
    OutputDriver = 20,
    InputDriver = 21,
    MixerDriver = 22,
    AspiDriver = 23,
    StreamClosed = 24,
    // Has no row of its own: reported as the unexpected error.
    Unexpected = 40,
    // The file is no longer the one the index describes (rewritten or
    // changed since the opening looked at it); reported as a file access
    // error with its own message.
    FileChanged = 41,
};

// The first and last code with a row of its own.
inline constexpr ErrorCode kFirstTabledCode = ErrorCode::Busy;
inline constexpr ErrorCode kLastTabledCode = ErrorCode::StreamClosed;

}  // namespace QETPlatform
