// The component registry, media buffers, frame objects and reference counts.
#include <gtest/gtest.h>

#include "media/ComponentRegistry.h"
#include "media/MediaBuffer.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/support/TestStreams.h"

namespace {

using namespace media_test;

// Five pairs cover four classes because the stream parser is asked for through two of its
// interfaces. Defaults are restored first since the registry outlives a single test, and another
// test may have left a replaced factory in it.
TEST(ComponentRegistry, CreatesTheFourBuiltInClasses) {
    QETMedia::RestoreDefaultComponents();
    const std::vector<std::pair<CLSID, IID>> classes = {
        {CLSID_StreamParser, IID_IStreamParser}, {CLSID_StreamParser, IID_IParserParameters},
        {CLSID_VideoDecoder, IID_IVideoDecoder}, {CLSID_MediaBuffer, IID_IMediaData},
        {CLSID_VideoFormat, IID_IVideoFormat},
    };
    for (const auto& [clsid, iid] : classes) {
        ComPtr<IUnknown> object;
        EXPECT_EQ(QETMedia::CreateComponent(clsid, iid, object.put_void()), S_OK);
        EXPECT_TRUE(object);
    }
    // A registered class asked for an interface it lacks gives E_NOINTERFACE, not a registration
    // error, and the output pointer must stay null.
    ComPtr<IUnknown> wrong;
    EXPECT_EQ(QETMedia::CreateComponent(CLSID_MediaBuffer, IID_IVideoDecoder, wrong.put_void()), E_NOINTERFACE);
    EXPECT_FALSE(wrong);
    EXPECT_EQ(QETMedia::CreateComponent(CLSID_MediaBuffer, IID_IMediaData, nullptr), E_POINTER);
}

TEST(ComponentRegistry, RemoveFakeAndRestore) {
    // An empty factory unregisters the class. The call hands back the factory it displaced, which
    // is non-empty here because a built-in one was in place.
    QETMedia::ComponentFactory old = QETMedia::SetComponentFactory(CLSID_StreamParser, {});
    EXPECT_TRUE(old);
    ComPtr<IUnknown> object;
    EXPECT_EQ(QETMedia::CreateComponent(CLSID_StreamParser, IID_IStreamParser, object.put_void()), REGDB_E_CLASSNOTREG);
    int calls = 0;
    // The lambda captures the local counter by reference, so it must be out of the registry before
    // this test returns. The checks up to the restore are EXPECTs, which don't leave the function
    // early.
    QETMedia::SetComponentFactory(CLSID_StreamParser, [&](REFIID, void** ppv) {
        ++calls;
        *ppv = nullptr;
        return E_OUTOFMEMORY;
    });
    EXPECT_EQ(QETMedia::CreateComponent(CLSID_StreamParser, IID_IStreamParser, object.put_void()), E_OUTOFMEMORY);
    EXPECT_EQ(calls, 1);
    QETMedia::RestoreDefaultComponents();
    EXPECT_EQ(QETMedia::CreateComponent(CLSID_StreamParser, IID_IStreamParser, object.put_void()), S_OK);
    // Still 1: the creation after the restore went to the built-in factory, not the fake.
    EXPECT_EQ(calls, 1);
}

TEST(MediaBuffer, AllocateAndValidLength) {
    ComPtr<IMediaData> buffer;
    ASSERT_EQ(QETMedia::CreateComponent(CLSID_MediaBuffer, IID_IMediaData, buffer.put_void()), S_OK);
    EXPECT_EQ(buffer->Allocate(-1), E_INVALIDARG);
    ASSERT_EQ(buffer->Allocate(10240), S_OK);
    BYTE* p = nullptr;
    ASSERT_EQ(buffer->GetBuffer(&p), S_OK);
    ASSERT_TRUE(p);
    // Writes the last of the 10240 bytes, so the whole requested size must be usable.
    p[10239] = 7;
    // Starting at -1 shows that the 0 was written by the call. Allocating sets capacity only; the
    // valid length stays 0 until it is set.
    LONG n = -1;
    buffer->GetValidLength(&n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(buffer->SetValidLength(100), S_OK);
    buffer->GetValidLength(&n);
    EXPECT_EQ(n, 100);
    // One byte past the capacity is refused, as is a negative length, and neither refusal disturbs
    // the 100 set before.
    EXPECT_EQ(buffer->SetValidLength(10241), E_INVALIDARG);
    EXPECT_EQ(buffer->SetValidLength(-1), E_INVALIDARG);
    buffer->GetValidLength(&n);
    EXPECT_EQ(n, 100);
}

TEST(MediaBuffer, TimingAndMarker) {
    ComPtr<IMediaData> buffer;
    ASSERT_EQ(QETMedia::CreateComponent(CLSID_MediaBuffer, IID_IMediaData, buffer.put_void()), S_OK);
    // None of these starting values equals the expected default of 0, so a getter that wrote
    // nothing would be caught.
    SHORT marker = 5;
    double t = -1, d = -1;
    buffer->GetSeekMarker(&marker);
    buffer->GetTimeStamp(&t);
    buffer->GetDuration(&d);
    EXPECT_EQ(marker, 0);
    EXPECT_EQ(t, 0.0);
    EXPECT_EQ(d, 0.0);
    buffer->SetSeekMarker(-1);
    buffer->SetTimeStamp(1234.5);
    buffer->SetDuration(40.0);
    buffer->GetSeekMarker(&marker);
    buffer->GetTimeStamp(&t);
    buffer->GetDuration(&d);
    EXPECT_EQ(marker, -1);
    EXPECT_EQ(t, 1234.5);
    EXPECT_EQ(d, 40.0);
}

// Frames answer both their frame interface and IMediaData, with one identity,
// and the two views share time stamp and duration.
TEST(FrameObjects, CompressedAndDecodedViewsAgree) {
    Bytes s = qet_test::ReadFileBytes(qet_test::TestStream("mpeg2_no_b"));
    ComPtr<IStreamParser> parser;
    ComPtr<IVideoDecoder> decoder;
    ASSERT_EQ(QETMedia::CreateComponent(CLSID_StreamParser, IID_IStreamParser, parser.put_void()), S_OK);
    ASSERT_EQ(QETMedia::CreateComponent(CLSID_VideoDecoder, IID_IVideoDecoder, decoder.put_void()), S_OK);
    auto frames = ParseAll(parser.get(), Bytes(s.begin(), s.begin() + 200000), FixedSplit(10240));
    // Must stop here if parsing gave too little, because frames[1] is used below.
    ASSERT_GE(frames.size(), 3u);

    ComPtr<ICompressedVideoFrame> compressed;
    ComPtr<IMediaData> media;
    ASSERT_EQ(frames[1].object.As(IID_ICompressedVideoFrame, &compressed), S_OK);
    ASSERT_EQ(frames[1].object.As(IID_IMediaData, &media), S_OK);
    // COM promises one IUnknown pointer per object, whichever interface is asked. The two
    // interface pointers themselves may differ, so only these can be compared.
    ComPtr<IUnknown> a, b;
    compressed.As(IID_IUnknown, &a);
    media.As(IID_IUnknown, &b);
    EXPECT_EQ(a.get(), b.get());
    media->SetTimeStamp(500.0);
    double t = 0;
    compressed->GetTimeStamp(&t);
    EXPECT_EQ(t, 500.0);
    LONG indicator = 0;
    compressed->GetStampIndicator(&indicator);
    EXPECT_EQ(indicator, 1);
    BYTE* bytes = nullptr;
    LONG n = 0;
    media->GetBuffer(&bytes);
    media->GetValidLength(&n);
    EXPECT_EQ(Bytes(bytes, bytes + n), frames[1].bytes);

    ComPtr<IUnknown> format;
    // The format comes from the parser, which knows it after the parsing above, and the decoder
    // gets it before Start.
    parser->GetFormat(0, format.put());
    decoder->SetInputFormat(format.get());
    decoder->Start();
    ComPtr<IUnknown> picture;
    // A decoder may hold back its first pictures, so frames go in until one comes out.
    for (const ParsedFrame& f : frames) {
        decoder->PutFrame(0, f.object.get());
        decoder->GetPicture(picture.put());
        if (picture) break;
    }
    ASSERT_TRUE(picture);
    ComPtr<IUncompressedVideoFrame> decoded;
    ComPtr<IMediaData> decodedMedia;
    ASSERT_EQ(picture.As(IID_IUncompressedVideoFrame, &decoded), S_OK);
    ASSERT_EQ(picture.As(IID_IMediaData, &decodedMedia), S_OK);
    decodedMedia->SetDuration(12.5);
    double d = 0;
    decoded->GetDuration(&d);
    EXPECT_EQ(d, 12.5);
    // The packed planes are what framemd5 hashes.
    LONG size = 0;
    decodedMedia->GetValidLength(&size);
    // 4:2:0 layout: 352 * 288 = 101376 luma bytes plus two 176 * 144 = 25344 byte chroma planes,
    // 152064 in all.
    EXPECT_EQ(size, 352 * 288 * 3 / 2);
    BYTE* packed = nullptr;
    ASSERT_EQ(decodedMedia->GetBuffer(&packed), S_OK);
    const BYTE* y = nullptr;
    LONG stride = 0, w = 0, h = 0;
    decoded->GetPlane(0, &y, &stride, &w, &h);
    EXPECT_EQ(w, 352);
    EXPECT_EQ(h, 288);
    // Packed rows follow each other without padding, so row 5 starts at 1760. In the plane it
    // starts at stride * 5, and the stride may exceed the width.
    EXPECT_EQ(Bytes(packed + 352 * 5, packed + 352 * 6), Bytes(y + stride * 5, y + stride * 5 + 352));
    const BYTE* v = nullptr;
    decoded->GetPlane(2, &v, &stride, &w, &h);
    EXPECT_EQ(w, 176);
    EXPECT_EQ(h, 144);
    // The final 176 packed bytes match row 143, the last of plane 2, which puts that plane at the
    // end of the packed data.
    EXPECT_EQ(Bytes(packed + size - 176, packed + size), Bytes(v + stride * 143, v + stride * 143 + 176));
    EXPECT_EQ(decoded->GetPlane(3, &y, &stride, &w, &h), E_INVALIDARG);
    EXPECT_EQ(decodedMedia->Allocate(10), E_NOTIMPL);
    // The picture outlives the decoder: it holds its own reference to the planes.
    decoder = nullptr;
    parser = nullptr;
    // An MD5 digest is 32 hex digits. Computing it reads the planes after the decoder and parser
    // references are gone; the digest's value isn't checked.
    EXPECT_EQ(PictureMd5(decoded.get()).size(), 32u);
}

}  // namespace
