// Random frame access through the reader, for bench/compare: opens FILE, then
// for each time (ms, one per line) read from TIMES seeks there and reads one
// decoded frame, printing "time latency_ms md5" with the md5 over the packed
// planes as ffmpeg -f framemd5 prints it.  With --read-all it reads every
// frame from the start instead (compressed ones with --compressed) and prints
// the count and the time that took.  QET_DECODER_THREADS, when set, is given
// to the reader as its "DecoderThreads".
//
//   qet_access FILE TIMES [SEEKMODE]
//   qet_access FILE --read-all [--compressed]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

extern "C" {
#include <libavutil/md5.h>
#include <libavutil/mem.h>
}

#include "QETm2vFile3.h"
#include "hostkit/ReaderCreation.h"
#include "hostkit/ReaderParams.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string Md5Of(IUnknown* video) {
    ComPtr<IUncompressedVideoFrame> picture;
    if (!video || FAILED(video->QueryInterface(IID_IUncompressedVideoFrame, picture.put_void()))) return "none";
    AVMD5* md5 = av_md5_alloc();
    av_md5_init(md5);
    for (LONG plane = 0; plane < 3; ++plane) {
        const BYTE* data = nullptr;
        LONG stride = 0, width = 0, height = 0;
        if (FAILED(picture->GetPlane(plane, &data, &stride, &width, &height)) || !data) break;
        for (LONG y = 0; y < height; ++y) av_md5_update(md5, data + static_cast<std::ptrdiff_t>(y) * stride, width);
    }
    unsigned char digest[16];
    av_md5_final(md5, digest);
    av_free(md5);
    char hex[33];
    for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return hex;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: qet_access FILE TIMES [SEEKMODE]\n");
        return 2;
    }
    ComPtr<Im2vFile3> reader;
    if (FAILED(QETHostKit::CreateReader(&reader))) {
        std::fprintf(stderr, "qet_access: cannot create a reader\n");
        return 2;
    }
    if (const char* threads = std::getenv("QET_DECODER_THREADS"))
        QETHostKit::SetIntegerParam(reader.get(), qetparam::kDecoderThreads.Wide(), std::atoi(threads));
    const bool readAll = std::string(argv[2]) == "--read-all";
    const bool compressed = readAll && argc == 4 && std::string(argv[3]) == "--compressed";
    reader->put_SeekMode(!readAll && argc == 4 ? std::atoi(argv[3]) : 0);
    reader->put_CompressedVideo(compressed ? VARIANT_TRUE : VARIANT_FALSE);
    const std::string file = argv[1];
    const std::u16string wide(file.begin(), file.end());  // the bench's paths are ASCII
    BSTR name = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    const Clock::time_point openStart = Clock::now();
    const HRESULT hr = reader->OpenFile(name);
    SysFreeString(name);
    if (FAILED(hr)) {
        std::fprintf(stderr, "qet_access: OpenFile failed: 0x%08X\n", static_cast<unsigned>(hr));
        return 2;
    }
    std::printf("# open_ms %.3f\n", MsSince(openStart));

    if (readAll) {
        const Clock::time_point start = Clock::now();
        long long frames = 0;
        double bytes = 0;
        for (;;) {
            ComPtr<IUnknown> video;
            reader->ReadVideo(video.put());
            if (!video) break;
            ++frames;
            ComPtr<ICompressedVideoFrame> coded;
            if (compressed && SUCCEEDED(video->QueryInterface(IID_ICompressedVideoFrame, coded.put_void()))) {
                const BYTE* data = nullptr;
                LONG length = 0;
                coded->GetData(&data, &length);
                bytes += length;
            }
        }
        std::printf("frames %lld read_ms %.3f bytes %.0f\n", frames, MsSince(start), bytes);
        reader->CloseFile();
        return 0;
    }
    std::ifstream times(argv[2]);
    double t = 0;
    while (times >> t) {
        const Clock::time_point start = Clock::now();
        reader->Seek(t);
        ComPtr<IUnknown> video;
        reader->ReadVideo(video.put());
        const double ms = MsSince(start);
        std::printf("%.3f %.3f %s\n", t, ms, Md5Of(video.get()).c_str());
    }
    reader->CloseFile();
    return 0;
}
