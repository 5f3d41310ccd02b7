// The reader's additional parameters (SetAdditionalParam /
// GetAdditionalParam): their names, the ranges of the integer ones, and the
// values "Pulldown" takes.  Each is set on a closed reader for its next
// OpenFile.  Header-only: the library and its hosts read the same names.
#pragma once

#include <cstddef>
#include <string_view>

namespace qetparam {

// An ASCII name in both forms: the host's text and the interface's UTF-16.
template <std::size_t N>
struct AsciiName {
    char text[N] = {};
    char16_t wide[N] = {};

    constexpr AsciiName(const char (&name)[N]) {
        for (std::size_t i = 0; i < N; ++i) {
            text[i] = name[i];
            wide[i] = static_cast<char16_t>(name[i]);
        }
    }
    constexpr std::string_view Text() const { return {text, N - 1}; }
    constexpr std::u16string_view Wide() const { return {wide, N - 1}; }
};

// VT_BSTR: the settings document that carries a file's index; read back from
// an open reader as the document of its index.
inline constexpr AsciiName kSettingsXml{"MediaFileSettingsXML"};
// The form of the documents this library writes and accepts, raised whenever
// it changes: hosts that keep documents key them with it, so that one kept
// from a library of another form is not offered to this one.
inline constexpr long kSettingsFormat = 2;

// Integer: the scan's pause in milliseconds after each piece it reads.
inline constexpr AsciiName kScanPause{"ScanPause"};
inline constexpr long kScanPauseMaxMs = 1000;
inline constexpr long kScanPauseDefaultMs = 50;

// Integer: the decoder's slice threads; 0 lets the decoder choose.
inline constexpr AsciiName kDecoderThreads{"DecoderThreads"};
inline constexpr long kDecoderThreadsMax = 64;

// VT_BSTR, one of the modes below or "auto": how long pictures last in the
// index and in delivery.  Any other value is refused with E_INVALIDARG.
inline constexpr AsciiName kPulldown{"Pulldown"};
// One frame duration per picture header (the reader's default).
inline constexpr AsciiName kPulldownCoded{"coded"};
// The fields each picture's flags make the display show.
inline constexpr AsciiName kPulldownHonour{"honour"};
// One film frame each over regular 3:2 stretches, honour elsewhere.
inline constexpr AsciiName kPulldownFilm{"film"};
// Not a mode but a request: "film" for a stream whose pictures keep to 3:2
// soft telecine (repeat_first_field set on some, and at least this share of
// the pictures in cadence), else "coded", decided by the scan that builds the
// index.  An open reader's "Pulldown" then reads as the mode decided.
inline constexpr AsciiName kPulldownAuto{"auto"};
inline constexpr double kPulldownAutoFilmShare = 0.95;

// Integer: the stream of a container to serve, a transport stream's PID or
// a program stream's PES stream_id; 0 (the default) serves the first MPEG-1/2
// video stream.  Read back from an open reader as the stream it serves.
inline constexpr AsciiName kVideoStream{"VideoStream"};
inline constexpr long kVideoStreamMax = 0xFFFF;

}  // namespace qetparam
