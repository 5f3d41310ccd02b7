// Random frame access through ffms2's library, for bench/compare: indexes FILE,
// then for each frame number read from FRAMES (one per line) fetches that
// decoded frame and prints "n latency_ms md5", the md5 over the packed planes
// as ffmpeg -f framemd5 prints it.
//
//   ffms2_access FILE THREADS FRAMES
#include <ffms.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

extern "C" {
#include <libavutil/md5.h>
#include <libavutil/mem.h>
#include <libavutil/pixdesc.h>
}

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Hashes the visible part of each plane, row by row, so the digest doesn't depend on how the
// library pads its rows.
std::string Md5Of(const FFMS_Frame* frame) {
    const int format = frame->ConvertedPixelFormat;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
    // The encoded size is the fallback when the frame carries no scaled size, as no output format
    // is requested in main.
    const int w = frame->ScaledWidth > 0 ? frame->ScaledWidth : frame->EncodedWidth;
    const int h = frame->ScaledHeight > 0 ? frame->ScaledHeight : frame->EncodedHeight;
    if (!desc) return "unknown-format";
    AVMD5* md5 = av_md5_alloc();
    av_md5_init(md5);
    // A grey format has a single component and so stops after one plane; a fourth, alpha, is left
    // out of the digest.
    for (int plane = 0; plane < desc->nb_components && plane < 3; ++plane) {
        // Negating around the shift rounds up: a width of 5 with shift 1 gives 3, where 5 >> 1
        // would give 2 and lose the last chroma column. The result serves as a byte count, which
        // fits one byte per sample.
        const int pw = plane == 0 ? w : -((-w) >> desc->log2_chroma_w);
        const int ph = plane == 0 ? h : -((-h) >> desc->log2_chroma_h);
        for (int y = 0; y < ph; ++y)
            av_md5_update(md5, frame->Data[plane] + static_cast<std::ptrdiff_t>(y) * frame->Linesize[plane], pw);
    }
    unsigned char digest[16];
    av_md5_final(md5, digest);
    av_free(md5);
    char hex[33];
    // Each call writes two digits and a terminator that the next call overwrites; the last one
    // fills hex[32].
    for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return hex;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: ffms2_access FILE THREADS FRAMES\n");
        return 2;
    }
    const char* file = argv[1];
    const int threads = std::atoi(argv[2]);
    char message[1024] = {0};
    FFMS_ErrorInfo error{FFMS_ERROR_SUCCESS, FFMS_ERROR_SUCCESS, sizeof message, message};

    FFMS_Init(0, 0);
    // Started before the indexer is created, so index_ms covers opening the file, indexing it and
    // creating the video source.
    const Clock::time_point indexStart = Clock::now();
    FFMS_Indexer* indexer = FFMS_CreateIndexer(file, &error);
    if (!indexer) {
        std::fprintf(stderr, "ffms2_access: %s\n", message);
        return 2;
    }
    // This call consumes the indexer whether it succeeds or not, so it is not released separately.
    FFMS_Index* index = FFMS_DoIndexing2(indexer, FFMS_IEH_ABORT, &error);
    if (!index) {
        std::fprintf(stderr, "ffms2_access: %s\n", message);
        return 2;
    }
    // A negative track means there is no video; creation is then skipped and the message from this
    // call is printed below.
    const int track = FFMS_GetFirstTrackOfType(index, FFMS_TYPE_VIDEO, &error);
    FFMS_VideoSource* video =
        track < 0 ? nullptr : FFMS_CreateVideoSource(file, track, index, threads, FFMS_SEEK_NORMAL, &error);
    if (!video) {
        std::fprintf(stderr, "ffms2_access: %s\n", message);
        return 2;
    }
    std::printf("# index_ms %.3f frames %d\n", MsSince(indexStart), FFMS_GetVideoProperties(video)->NumFrames);

    std::ifstream frames(argv[3]);
    int n = 0;
    while (frames >> n) {
        const Clock::time_point start = Clock::now();
        const FFMS_Frame* frame = FFMS_GetFrame(video, n, &error);
        // Taken before hashing, so the latency covers only the fetch and decoding.
        const double ms = MsSince(start);
        // A frame that can't be fetched prints "none" and the loop goes on, keeping one output
        // line per number read.
        std::printf("%d %.3f %s\n", n, ms, frame ? Md5Of(frame).c_str() : "none");
    }
    FFMS_DestroyVideoSource(video);
    FFMS_DestroyIndex(index);
    return 0;
}
