// Interfaces of the media components: stream parser, video decoder, media
// buffers, compressed and uncompressed frames, and video format objects.  The
// reader object drives them; a host receives frames and format objects through
// them.  The comment on each method gives its fixed position (slot) in the
// component contract.
#pragma once

#include "ComInterfaces.h"

// Class identifiers.
QET_DEFINE_GUID(CLSID_StreamParser, 0xFC503515, 0xCB0E, 0x4C52, 0x8A, 0x7C, 0x9F, 0x83, 0xD1, 0x0E, 0xFB, 0xD9);
QET_DEFINE_GUID(CLSID_VideoDecoder, 0x8B3FF096, 0xDE58, 0x41F0, 0xA7, 0x27, 0xB3, 0xD8, 0xF3, 0x21, 0x44, 0x2F);
QET_DEFINE_GUID(CLSID_MediaBuffer, 0x142B5713, 0x0AA8, 0x4D89, 0x87, 0xCC, 0x0A, 0xE6, 0x36, 0xF3, 0x81, 0xE9);
QET_DEFINE_GUID(CLSID_VideoFormat, 0xABB081C7, 0x9765, 0x4225, 0xBC, 0x71, 0x0B, 0x3F, 0x52, 0x1D, 0x14, 0x3F);

// Interface identifiers.
QET_DEFINE_GUID(IID_IStreamParser, 0x923FDB94, 0x462A, 0x4523, 0xBA, 0x58, 0xE9, 0xE8, 0x98, 0xF7, 0x8E, 0xD9);
QET_DEFINE_GUID(IID_IParserParameters, 0x1F8BC5F1, 0x5F21, 0x4A8E, 0x9C, 0xD5, 0x76, 0x49, 0xEF, 0x5A, 0xC0, 0xF1);
QET_DEFINE_GUID(IID_IVideoDecoder, 0xAA9091C0, 0xCA86, 0x428B, 0x93, 0x3B, 0x5D, 0x28, 0x75, 0x8A, 0xF8, 0x53);
QET_DEFINE_GUID(IID_IMediaData, 0xC04D2557, 0xD06D, 0x406C, 0xBA, 0x7D, 0x27, 0x65, 0x7B, 0x1F, 0x78, 0x8C);
QET_DEFINE_GUID(IID_ICompressedVideoFrame, 0xD1AB8643, 0x9E1E, 0x4037, 0xA7, 0xC1, 0xD1, 0x66, 0xCC, 0xF4, 0x74, 0x67);
QET_DEFINE_GUID(IID_IUncompressedVideoFrame, 0xB78DE084, 0x9D29, 0x431C, 0xB7, 0x6B, 0xB9, 0x96, 0xD0, 0x2F, 0x5F,
                0x02);
QET_DEFINE_GUID(IID_IVideoFormat, 0xF6EB57E2, 0xEADD, 0x4D7D, 0xA8, 0xC3, 0x3D, 0x53, 0x02, 0x3E, 0x8D, 0xC4);

// Bytes with a valid length, a time stamp and a duration.  Buffers of stream
// bytes, compressed frames and decoded pictures all answer it.
struct IMediaData : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Allocate(LONG size) = 0;             // slot 9
    virtual HRESULT STDMETHODCALLTYPE GetBuffer(BYTE** ppData) = 0;        // slot 10
    virtual HRESULT STDMETHODCALLTYPE GetValidLength(LONG* pLength) = 0;   // slot 12
    virtual HRESULT STDMETHODCALLTYPE SetValidLength(LONG length) = 0;     // slot 13
    virtual HRESULT STDMETHODCALLTYPE SetSeekMarker(SHORT marker) = 0;     // slot 15: -1 after a reposition
    virtual HRESULT STDMETHODCALLTYPE GetSeekMarker(SHORT* pMarker) = 0;   // slot 16
    virtual HRESULT STDMETHODCALLTYPE GetTimeStamp(DOUBLE* pTime) = 0;     // slot 17, ms
    virtual HRESULT STDMETHODCALLTYPE SetTimeStamp(DOUBLE time) = 0;       // slot 18, ms
    virtual HRESULT STDMETHODCALLTYPE GetDuration(DOUBLE* pDuration) = 0;  // slot 20, ms
    virtual HRESULT STDMETHODCALLTYPE SetDuration(DOUBLE duration) = 0;    // slot 21, ms
};

// MPEG picture coding types.
enum QETPictureType : LONG { QET_PICTURE_I = 1, QET_PICTURE_P = 2, QET_PICTURE_B = 3, QET_PICTURE_D = 4 };

// One coded picture with the headers that precede it in the stream.
struct ICompressedVideoFrame : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE
    GetStampIndicator(LONG* pIndicator) = 0;                               // slot 27: 1 = stamp at delivery (always 1)
    virtual HRESULT STDMETHODCALLTYPE GetDuration(DOUBLE* pDuration) = 0;  // slot 20
    virtual HRESULT STDMETHODCALLTYPE SetTimeStamp(DOUBLE time) = 0;       // slot 18
    virtual HRESULT STDMETHODCALLTYPE GetTimeStamp(DOUBLE* pTime) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetData(const BYTE** ppData, LONG* pLength) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPictureType(LONG* pType) = 0;  // QETPictureType
    virtual HRESULT STDMETHODCALLTYPE GetTemporalReference(LONG* pTemporalReference) = 0;
};

// What the decoder could not make whole in a decoded picture (GetDecodeDamage);
// 0 for a picture decoded cleanly.
enum QETDecodeDamage : LONG {
    QET_DAMAGE_INVALID_DATA = 1,       // its data could not be read throughout
    QET_DAMAGE_MISSING_REFERENCE = 2,  // a picture it is predicted from was missing
    QET_DAMAGE_CONCEALED = 4,          // parts of it were concealed, guessed from elsewhere
    QET_DAMAGE_SLICES_LOST = 8,        // slices of it could not be decoded
    QET_DAMAGE_CORRUPT = 16,           // the decoder marked it corrupt
};

// Chroma formats of decoded pictures.
enum QETChromaFormat : LONG { QET_CHROMA_420 = 1, QET_CHROMA_422 = 2, QET_CHROMA_444 = 3 };

// One decoded picture in display order: three planes of 8-bit samples.
struct IUncompressedVideoFrame : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetDuration(DOUBLE* pDuration) = 0;  // slot 20
    virtual HRESULT STDMETHODCALLTYPE SetTimeStamp(DOUBLE time) = 0;       // slot 18
    virtual HRESULT STDMETHODCALLTYPE GetTimeStamp(DOUBLE* pTime) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetWidth(LONG* pWidth) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetHeight(LONG* pHeight) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetChromaFormat(LONG* pChroma) = 0;  // QETChromaFormat
    // plane 0 = Y, 1 = U (Cb), 2 = V (Cr).  The bytes belong to the frame.
    virtual HRESULT STDMETHODCALLTYPE GetPlane(LONG plane, const BYTE** ppData, LONG* pStride, LONG* pWidth,
                                               LONG* pHeight) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPictureType(LONG* pType) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInterlaced(VARIANT_BOOL* pInterlaced, VARIANT_BOOL* pTopFieldFirst) = 0;
    // QETDecodeDamage flags of this picture.
    virtual HRESULT STDMETHODCALLTYPE GetDecodeDamage(LONG* pFlags) = 0;
};

// Compression codes: four characters stored in order as a little-endian value.
constexpr DWORD QET_FOURCC_MPG1 = 0x3147504D;  // "MPG1"
constexpr DWORD QET_FOURCC_MPG2 = 0x3247504D;  // "MPG2"

// The format kind a video format object is given (SetFormatKind).
constexpr LONG QET_FORMAT_KIND_VIDEO = 21;

struct IVideoFormat : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetCompression(DWORD code) = 0;      // slot 14
    virtual HRESULT STDMETHODCALLTYPE SetFormatKind(LONG kind) = 0;        // slot 31: given 21
    virtual HRESULT STDMETHODCALLTYPE GetBitrateFixed(SHORT* pFixed) = 0;  // slot 40: non-zero = keep bitrate
    virtual HRESULT STDMETHODCALLTYPE SetBitrate(LONG bitsPerSecond) = 0;  // slot 16 of the parser's format
    virtual HRESULT STDMETHODCALLTYPE GetCompression(DWORD* pCode) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBitrate(LONG* pBitsPerSecond) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetWidth(LONG* pWidth) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetHeight(LONG* pHeight) = 0;
    // Display aspect ratio as a fraction (for example 4/3 or 16/9).
    virtual HRESULT STDMETHODCALLTYPE GetDisplayAspect(LONG* pNumerator, LONG* pDenominator) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFrameRate(LONG* pNumerator, LONG* pDenominator) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetChromaFormat(LONG* pChroma) = 0;  // QETChromaFormat
    // MPEG-2 profile and level indications (0 for MPEG-1): the high and low
    // nibble of profile_and_level_indication, so 4 = Main profile, 8 = Main
    // level; the escape bit stays in the profile (4:2:2 at main level: 8, 5).
    virtual HRESULT STDMETHODCALLTYPE GetProfileLevel(LONG* pProfile, LONG* pLevel) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInterlaced(VARIANT_BOOL* pInterlaced) = 0;
};

// Splits stream bytes into one compressed frame per coded picture.
struct IStreamParser : IUnknown {
    // Drops buffered bytes and frames; the frame rate and format stay known.
    virtual HRESULT STDMETHODCALLTYPE Restart() = 0;  // slot 7: drop buffered data
    // Takes (copies) all valid bytes of the buffer; *pConsumed, when given, is their count.
    virtual HRESULT STDMETHODCALLTYPE PutBuffer(IMediaData* pBuffer, LONG* pConsumed) = 0;  // slot 10
    // S_OK with null when more bytes are needed.
    virtual HRESULT STDMETHODCALLTYPE GetFrame(LONG reserved, IUnknown** ppFrame) = 0;  // slot 11
    // S_OK with null until the sequence header (and extension) are read; then the same object every time.
    virtual HRESULT STDMETHODCALLTYPE GetFormat(LONG reserved, IUnknown** ppFormat) = 0;  // slot 16
    virtual HRESULT STDMETHODCALLTYPE SetOutputMode(LONG mode) = 0;                       // slot 20: given 2
    virtual HRESULT STDMETHODCALLTYPE SetStreamSelection(LONG selection) = 0;             // slot 22: given -1
    // The stream has no more bytes: the picture still held is released as a frame.
    virtual HRESULT STDMETHODCALLTYPE EndOfStream() = 0;
};

struct IParserParameters : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetParameter(BSTR name, VARIANT value) = 0;  // slot 9
};

// PutFrame and Drain: the decoder refused data or failed while decoding it; the
// pictures it could make of the stream still come out.
constexpr HRESULT QET_E_DATA_REJECTED = MakeHResult(0x80040380u);

// Turns compressed frames into pictures, in display order.
struct IVideoDecoder : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetInputFormat(IUnknown* pFormat) = 0;  // slot 21
    virtual HRESULT STDMETHODCALLTYPE Start() = 0;                            // slot 16
    // Drops held pictures; decoding restarts at the next intra picture.
    virtual HRESULT STDMETHODCALLTYPE Reset() = 0;  // slot 11: after a reposition
    // Output runs one picture behind input; a field pair makes one picture.
    virtual HRESULT STDMETHODCALLTYPE PutFrame(LONG reserved, IUnknown* pFrame) = 0;  // slot 18
    // S_OK with null when no picture is ready.
    virtual HRESULT STDMETHODCALLTYPE GetPicture(IUnknown** ppPicture) = 0;  // slot 19
    // No more input: pictures still held come out through GetPicture.
    virtual HRESULT STDMETHODCALLTYPE Drain() = 0;
};
