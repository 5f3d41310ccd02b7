// Which stream of a container the reader serves and what it refuses: the first
// MPEG-1/2 video stream unless "VideoStream" names another; a container
// without MPEG-1/2 video, or with its video scrambled, refused with a message
// saying what it holds; the stream recognition's answers; and settings
// documents that carry the container stream they index.
#include <gtest/gtest.h>

#include "tests/reader/ContainerTestSupport.h"

namespace {

using namespace delivery_test;
using container_test::Text;

// The command must end where the output file belongs, since the quoted path is appended to it. Its
// error output goes to the log shown on failure. A failed command fails the test but still returns
// the path, so later steps may then fail too.
std::string Made(const std::string& name, const std::string& command) {
    const std::string out = qet_test::TempDir() + "/" + name;
    std::string log;
    EXPECT_EQ(qet_test::RunCommand(command + " '" + out + "' 2>&1", &log), 0) << command << "\n" << log;
    return out;
}

// Two programs, each with its own MPEG-2 video (different pictures) and audio.
std::string TwoPrograms() {
    // The static makes the file once per process, and several tests share it, so none may change
    // it in place. The maps give the output order video, audio, video, audio, which the stream ids
    // turn into PIDs 0x100, 0x101, 0x200 and 0x201. Both programs carry the same sine tone.
    static const std::string path =
        Made("two.ts",
             "ffmpeg -v error -y -f lavfi -i testsrc2=size=352x288:rate=25 -f lavfi -i "
             "mandelbrot=size=320x240:rate=25 -f lavfi -i sine=frequency=440 -t 2 -map 0:v -map 2:a -map 1:v "
             "-map 2:a -c:v mpeg2video -g 12 -b:v 1M -c:a mp2 -program title=one:st=0:st=1 "
             "-program title=two:st=2:st=3 -streamid 0:0x100 -streamid 1:0x101 -streamid 2:0x200 "
             "-streamid 3:0x201 -f mpegts");
    return path;
}

std::string AudioOnly() {
    // No stream id is given here; the refusal test below expects the audio at PID 0x0100.
    static const std::string path =
        Made("audio.ts", "ffmpeg -v error -y -f lavfi -i sine=frequency=440 -t 1 -c:a mp2 -f mpegts");
    return path;
}

// MPEG-4 part 2 video in a transport stream: video, but not MPEG-1/2.
std::string Mpeg4Video() {
    static const std::string path =
        Made("mpeg4.ts", "ffmpeg -v error -y -f lavfi -i testsrc2=size=176x144:rate=25 -t 1 -c:v mpeg4 -f mpegts");
    return path;
}

// The result of one opening together with the error text it left behind.
struct Opened {
    HRESULT hr;
    std::string message;
};

// Stream 0 leaves "VideoStream" unset, so the reader makes its own choice.
Opened TryOpen(const std::string& path, LONG stream = 0) {
    auto reader = reader_test::NewReader();
    if (stream != 0) {
        EXPECT_EQ(container_test::SetIntParam(reader, u"VideoStream", stream), S_OK);
    }
    // Cleared just before opening, so that the error taken afterwards can only come from this Open
    // and not from an earlier call.
    reader_test::ClearError();
    Opened o{Open(reader, path), {}};
    const reader_test::TakenError e = reader_test::TakeError();
    // Each UTF-16 unit is cut to one byte, which keeps ASCII intact and is enough for the phrases
    // searched for.
    for (char16_t c : e.description) o.message += static_cast<char>(c);
    return o;
}

bool Recognized(const std::string& path) {
    auto reader = reader_test::NewReader();
    // Widened byte by byte, which is right only for ASCII paths.
    const std::u16string wide(path.begin(), path.end());
    BSTR name = SysAllocString(wide.c_str());
    // Starts as false, so a call that fails without answering does not count as recognition.
    VARIANT_BOOL answer = VARIANT_FALSE;
    EXPECT_EQ(reader->Is_m2vFile(name, &answer), S_OK);
    SysFreeString(name);
    return answer == VARIANT_TRUE;
}

TEST(ContainerChoice, TheFirstProgramsVideoServesUnlessAnotherIsAskedFor) {
    const std::string ts = TwoPrograms();
    // Each pair is the stream asked for and the number of the same video among ffmpeg's video
    // streams: 0 asks for nothing and must give the first, 0x200 is the second.
    for (const auto& [stream, index] : std::vector<std::pair<LONG, int>>{{0, 0}, {0x200, 1}}) {
        SCOPED_TRACE("stream " + std::to_string(stream));
        auto reader = container_test::OpenReader(ts, {}, stream);
        ASSERT_TRUE(reader);
        auto container = container_test::ContainerOf(reader);
        LONG kind = -1, served = -1, count = 0;
        ASSERT_EQ(container->get_Container(&kind, &served), S_OK);
        EXPECT_EQ(kind, QET_CONTAINER_TRANSPORT);
        EXPECT_EQ(served, stream == 0 ? 0x100 : 0x200);
        ASSERT_EQ(container->get_StreamCount(&count), S_OK);
        EXPECT_EQ(count, 4);
        std::vector<std::string> codecs;
        for (LONG i = 0; i < count; ++i) {
            LONG id = 0, type = 0;
            BSTR codec = nullptr;
            ASSERT_EQ(container->GetStream(i, &id, &codec, &type), S_OK);
            // The ids are written in decimal, so PID 0x200 appears as 512 and PID 0x101 as 257 in
            // the searches below.
            codecs.push_back(Text(codec) + "@" + std::to_string(id));
            SysFreeString(codec);
        }
        EXPECT_NE(std::find(codecs.begin(), codecs.end(), "MPEG-2 video@512"), codecs.end());
        EXPECT_NE(std::find(codecs.begin(), codecs.end(), "MPEG audio@257"), codecs.end());
        // The pictures are those of ffmpeg's copy of that stream.
        std::vector<std::string> ours;
        // The two programs show different pictures, so serving the wrong one would fail here even
        // if the reported PID were right.
        for (const Delivered& d : ReadToEnd(reader)) ours.push_back(d.md5);
        EXPECT_EQ(ours, qet_test::FrameMd5s(qet_test::FfmpegVideoOf(ts, index), "-autoscale 0"));
        VARIANT v;
        VariantInit(&v);
        BSTR name = SysAllocString(u"VideoStream");
        ASSERT_EQ(reader->GetAdditionalParam(name, &v), S_OK);
        SysFreeString(name);
        // The parameter reads back as the stream really served: after asking for nothing it is
        // 0x100, not 0.
        EXPECT_EQ(v.lVal, served);
    }
}

TEST(ContainerChoice, ContainersWithoutServableVideoAreRefusedSayingWhatTheyHold) {
    struct Case {
        std::string name, path;
        LONG stream;
        std::string says;
    };
    // The last two cases expect the same words although PID 0x300 does not exist and 0x101 does: a
    // stream that is there but is audio counts as no video stream.
    const std::vector<Case> cases = {
        {"audio only", AudioOnly(), 0, "without MPEG-1/2 video: MPEG audio (PID 0x0100)"},
        {"MPEG-4 video", Mpeg4Video(), 0, "MPEG-4 video (PID 0x0100)"},
        {"no such stream", TwoPrograms(), 0x300, "without that MPEG-1/2 video stream"},
        {"audio asked for", TwoPrograms(), 0x101, "without that MPEG-1/2 video stream"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Opened o = TryOpen(c.path, c.stream);
        EXPECT_EQ(o.hr, static_cast<HRESULT>(0x80040305u)) << o.message;
        EXPECT_NE(o.message.find("MPEG-2 transport stream"), std::string::npos) << o.message;
        EXPECT_NE(o.message.find(c.says), std::string::npos) << o.message;
    }
    // Recognition has to agree with opening, so the files refused above are not recognized, while
    // the one with two programs is.
    EXPECT_FALSE(Recognized(AudioOnly()));
    EXPECT_FALSE(Recognized(Mpeg4Video()));
    EXPECT_TRUE(Recognized(TwoPrograms()));
}

TEST(ContainerChoice, ScrambledVideoIsRefusedAsProtected) {
    // Worked on in memory and written to another file, because the original is shared. The loop
    // steps through 188-byte packets and leaves out a partial one at the end. The PID is the low
    // five bits of the second byte followed by the third: 0x41 0x00 gives 0x100. Setting 0x80 in
    // the fourth byte sets the upper of the two scrambling bits.
    std::vector<unsigned char> bytes = qet_test::ReadFileBytes(TwoPrograms());
    // transport_scrambling_control on every packet of PID 0x100.
    for (std::size_t at = 0; at + 188 <= bytes.size(); at += 188)
        if (bytes[at] == 0x47 && ((bytes[at + 1] & 0x1F) << 8 | bytes[at + 2]) == 0x100) bytes[at + 3] |= 0x80;
    const std::string path = qet_test::TempDir() + "/scrambled.ts";
    qet_test::WriteFileBytes(path, bytes);
    const Opened o = TryOpen(path);
    // Not the code for a container without usable video: here the video is present but cannot be
    // read.
    EXPECT_EQ(o.hr, static_cast<HRESULT>(0x80040601u)) << o.message;
    EXPECT_NE(o.message.find("scrambled"), std::string::npos) << o.message;
    EXPECT_FALSE(Recognized(path));
    // The other program's video is not scrambled and serves.
    EXPECT_EQ(TryOpen(path, 0x200).hr, S_OK);
}

TEST(ContainerChoice, ProbeFileTellsKindAndStreamWithoutOpening) {
    auto reader = reader_test::NewReader();
    auto container = container_test::ContainerOf(reader);
    struct Case {
        std::string path;
        HRESULT hr;
        LONG kind, stream;
        std::string summary;
    };
    // A container without MPEG-1/2 video is no failure for the probe: it gives S_FALSE, still
    // names the kind and leaves the stream at 0. An elementary stream also has stream 0, but with
    // S_OK.
    const std::vector<Case> cases = {
        {TwoPrograms(), S_OK, QET_CONTAINER_TRANSPORT, 0x100, "MPEG-2 transport stream, video PID 0x0100"},
        {AudioOnly(), S_FALSE, QET_CONTAINER_TRANSPORT, 0, "MPEG-2 transport stream without MPEG-1/2 video"},
        {qet_test::TestStream("mpeg2_ntsc"), S_OK, QET_CONTAINER_ELEMENTARY, 0, "elementary stream"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::u16string wide(c.path.begin(), c.path.end());
        BSTR name = SysAllocString(wide.c_str());
        // Both start at -1, a value no case expects, so an answer of 0 has to be written by the
        // call.
        LONG kind = -1, stream = -1;
        BSTR summary = nullptr;
        EXPECT_EQ(container->ProbeFile(name, 0, &kind, &stream, &summary), c.hr);
        SysFreeString(name);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(stream, c.stream);
        EXPECT_NE(Text(summary).find(c.summary), std::string::npos) << Text(summary);
        SysFreeString(summary);
    }
}

std::string Document(const ComPtr<Im2vFile3>& reader) {
    VARIANT v;
    VariantInit(&v);
    BSTR name = SysAllocString(u"MediaFileSettingsXML");
    EXPECT_EQ(reader->GetAdditionalParam(name, &v), S_OK);
    SysFreeString(name);
    // Copied into a std::string before VariantClear frees the BSTR.
    std::string text = Text(v.bstrVal);
    VariantClear(&v);
    return text;
}

std::string Refusal(const ComPtr<Im2vFile3>& reader) {
    ComPtr<IQETm2vIndexInspect> inspect;
    EXPECT_EQ(reader->QueryInterface(IID_IQETm2vIndexInspect, inspect.put_void()), S_OK);
    // The caller owns the string handed out, so it is freed once its text is copied.
    BSTR why = nullptr;
    inspect->get_SettingsRefusal(&why);
    std::string text = Text(why);
    SysFreeString(why);
    return text;
}

LONG Source(const ComPtr<Im2vFile3>& reader) {
    ComPtr<IQETm2vIndexInspect> inspect;
    EXPECT_EQ(reader->QueryInterface(IID_IQETm2vIndexInspect, inspect.put_void()), S_OK);
    // Stays -1 if the query fails, so a failure is not mistaken for an index source.
    LONG source = -1;
    inspect->get_IndexSource(&source);
    return source;
}

TEST(ContainerChoice, DocumentsRestoreTheirOwnStreamAndAreRefusedForAnother) {
    const std::string ts = TwoPrograms();
    auto first = container_test::OpenReader(ts);
    ASSERT_TRUE(first);
    const std::string doc = Document(first);
    EXPECT_NE(doc.find("<Container>ts</Container>"), std::string::npos);
    // PID 0x100 in decimal; the refusals below name the stream by the same number.
    EXPECT_NE(doc.find("<VideoStream>256</VideoStream>"), std::string::npos);
    const std::vector<Delivered> frames = ReadToEnd(first);

    // Its own stream: restored, the same pictures.
    auto again = reader_test::NewReader();
    // The document has to be set before Open, since it is the opening that uses it.
    ASSERT_EQ(container_test::SetTextParam(again, u"MediaFileSettingsXML", doc), S_OK);
    ASSERT_EQ(Open(again, ts), S_OK);
    EXPECT_EQ(Source(again), QET_INDEX_RESTORED) << Refusal(again);
    ASSERT_EQ(ReadToEnd(again).size(), frames.size());

    // The other program, and the extracted bare stream: refused, then scanned.
    const std::string es = qet_test::FfmpegVideoOf(ts);
    // The first case is the same file with the other program asked for, the second another file
    // without any container, where stream 0 means that "VideoStream" is not set.
    for (const auto& [path, stream] : std::vector<std::pair<std::string, LONG>>{{ts, 0x200}, {es, 0}}) {
        auto other = reader_test::NewReader();
        ASSERT_EQ(container_test::SetTextParam(other, u"MediaFileSettingsXML", doc), S_OK);
        if (stream) {
            ASSERT_EQ(container_test::SetIntParam(other, u"VideoStream", stream), S_OK);
        }
        // A refused document does not fail the opening: the reader scans the file instead and
        // keeps the reason, which names the stream the document belongs to and not the one asked
        // for.
        ASSERT_EQ(Open(other, path), S_OK);
        EXPECT_EQ(Source(other), QET_INDEX_SCANNED);
        EXPECT_NE(Refusal(other).find("the document indexes the ts stream 256"), std::string::npos) << Refusal(other);
    }
}

}  // namespace
