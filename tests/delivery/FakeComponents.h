// Small stand-ins for the media components, installed through the component
// registry, so the delivery chain's own logic can be checked in isolation.
//
// The fake stream: any bytes; 'S' announces the format, '|' ends a frame.
// A frame's bytes run from the end of the previous one to its '|'; the bytes
// after the last '|' are a frame too, handed out only after EndOfStream.
// Each frame lasts 40 ms unless it ends in "~d|" with a digit d: 10*d ms.
// A frame may hold an MPEG picture header (see PictureFrame in the pump
// tests); the fake decoder then reorders it as an MPEG decoder would.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "QETm2vFile3/ComPtr.h"
#include "QETm2vFile3/MediaInterfaces.h"
#include "media/ComObject.h"
#include "media/ComponentRegistry.h"
#include "media/PictureSerial.h"

namespace fakes {

struct Buffer final : QETMedia::ComObject<IMediaData> {
    std::vector<BYTE> bytes;
    LONG valid = 0;
    SHORT marker = 0;
    double stamp = 0.0;
    double duration = 0.0;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    HRESULT STDMETHODCALLTYPE Allocate(LONG size) override;
    HRESULT STDMETHODCALLTYPE GetBuffer(BYTE** p) override;
    HRESULT STDMETHODCALLTYPE GetValidLength(LONG* p) override;
    HRESULT STDMETHODCALLTYPE SetValidLength(LONG n) override;
    HRESULT STDMETHODCALLTYPE SetSeekMarker(SHORT m) override;
    HRESULT STDMETHODCALLTYPE GetSeekMarker(SHORT* p) override;
    HRESULT STDMETHODCALLTYPE GetTimeStamp(DOUBLE* p) override;
    HRESULT STDMETHODCALLTYPE SetTimeStamp(DOUBLE t) override;
    HRESULT STDMETHODCALLTYPE GetDuration(DOUBLE* p) override;
    HRESULT STDMETHODCALLTYPE SetDuration(DOUBLE d) override;
};

// A compressed frame (kind 'c') or a decoded picture (kind 'u'): a buffer
// that also answers the frame interface of its kind, and carries a serial.
struct Frame final : QETMedia::ComObject<IMediaData, ICompressedVideoFrame, IUncompressedVideoFrame, IPictureSerial> {
    char kind = 'c';
    int id = 0;  // position in the stream since the last restart
    std::string bytes;
    LONG indicator = 1;
    SHORT marker = 0;
    double stamp = 0.0;
    double duration = 40.0;
    bool answersUnknown = true;
    LONG damage = 0;  // QETDecodeDamage of a decoded picture
    std::optional<ULONGLONG> serial;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    // IMediaData
    HRESULT STDMETHODCALLTYPE Allocate(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetBuffer(BYTE** p) override;
    HRESULT STDMETHODCALLTYPE GetValidLength(LONG* p) override;
    HRESULT STDMETHODCALLTYPE SetValidLength(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetSeekMarker(SHORT m) override;
    HRESULT STDMETHODCALLTYPE GetSeekMarker(SHORT* p) override;
    HRESULT STDMETHODCALLTYPE GetTimeStamp(DOUBLE* p) override;
    HRESULT STDMETHODCALLTYPE SetTimeStamp(DOUBLE t) override;
    HRESULT STDMETHODCALLTYPE GetDuration(DOUBLE* p) override;
    HRESULT STDMETHODCALLTYPE SetDuration(DOUBLE d) override;
    // ICompressedVideoFrame / IUncompressedVideoFrame
    HRESULT STDMETHODCALLTYPE GetStampIndicator(LONG* p) override;
    HRESULT STDMETHODCALLTYPE GetData(const BYTE** p, LONG* n) override;
    HRESULT STDMETHODCALLTYPE GetPictureType(LONG* p) override;
    HRESULT STDMETHODCALLTYPE GetTemporalReference(LONG* p) override;
    HRESULT STDMETHODCALLTYPE GetWidth(LONG* p) override;
    HRESULT STDMETHODCALLTYPE GetHeight(LONG* p) override;
    HRESULT STDMETHODCALLTYPE GetChromaFormat(LONG* p) override;
    HRESULT STDMETHODCALLTYPE GetPlane(LONG, const BYTE**, LONG*, LONG*, LONG*) override;
    HRESULT STDMETHODCALLTYPE GetInterlaced(VARIANT_BOOL* a, VARIANT_BOOL* b) override;
    HRESULT STDMETHODCALLTYPE GetDecodeDamage(LONG* p) override;
    // IPictureSerial
    HRESULT STDMETHODCALLTYPE SetSerial(ULONGLONG s) override;
    HRESULT STDMETHODCALLTYPE GetSerial(ULONGLONG* p) override;
};

struct Format final : QETMedia::ComObject<IVideoFormat> {
    SHORT fixed = 0;
    bool answersVideoFormat = true;
    DWORD compression = 0;
    LONG kind = 0;
    LONG bitrate = -7;  // as the parser left it
    int bitrateCalls = 0;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    HRESULT STDMETHODCALLTYPE SetCompression(DWORD c) override;
    HRESULT STDMETHODCALLTYPE SetFormatKind(LONG k) override;
    HRESULT STDMETHODCALLTYPE GetBitrateFixed(SHORT* p) override;
    HRESULT STDMETHODCALLTYPE SetBitrate(LONG b) override;
    HRESULT STDMETHODCALLTYPE GetCompression(DWORD* p) override;
    HRESULT STDMETHODCALLTYPE GetBitrate(LONG* p) override;
    HRESULT STDMETHODCALLTYPE GetWidth(LONG* p) override;
    HRESULT STDMETHODCALLTYPE GetHeight(LONG* p) override;
    HRESULT STDMETHODCALLTYPE GetDisplayAspect(LONG* n, LONG* d) override;
    HRESULT STDMETHODCALLTYPE GetFrameRate(LONG* n, LONG* d) override;
    HRESULT STDMETHODCALLTYPE GetChromaFormat(LONG* p) override;
    HRESULT STDMETHODCALLTYPE GetProfileLevel(LONG* p, LONG* l) override;
    HRESULT STDMETHODCALLTYPE GetInterlaced(VARIANT_BOOL* p) override;
};

// What the fakes saw, for assertions.
struct Journal {
    std::vector<std::string> calls;  // "restart", "mode 2", "select -1", "param CopyDataOnSend=0",
                                     // "put discard N", "eos", "reset", "start", "input", "drain"
    std::vector<LONG> bufferSizes;   // valid lengths given to the parser
    int parsersMade = 0;
    int decodersMade = 0;
    std::string Joined() const;
};
Journal& TheJournal();

struct ParserOptions {
    bool answersParameters = true;
    bool giveFormat = true;  // 'S' yields a format object
    SHORT formatFixed = 0;
    bool formatAnswersVideoFormat = true;
    bool framesAnswerUnknown = true;
};

// Installs the four fakes (buffer, parser, decoder, format) for one test and
// puts the real components back when it ends.
class FakeComponents {
public:
    explicit FakeComponents(ParserOptions options = {});
    ~FakeComponents();
    ParserOptions& Options();
    // The format object the last parser handed out.
    ComPtr<Format> LastFormat() const;
};

}  // namespace fakes
