// Frame delivery against plain decoding and against ffms2, on one page-cached
// 720x576 25 fps MPEG-2 stream with 12-picture open GOPs, one decoding thread
// on every side:
//   BM_ReadVideoDecoded     sequential decoded ReadVideo, frames/s
//   BM_LibavcodecLoop       av_parser + avcodec_send_packet/receive_frame, frames/s
//   BM_ReadVideoCompressed  sequential compressed ReadVideo, frames/s
//   BM_FfmpegStreamCopy     `ffmpeg -i FILE -c copy -f null -`, frames/s
//   BM_ExactSeek            Seek(t) + first ReadVideo over 200 random t:
//                           median and 95th percentile (ms), pictures right
//   BM_Ffms2GetFrame        FFMS_GetFrame on the same times: the same figures
// Rights are judged against sequential reading (which equals ffmpeg's
// framemd5 for this stream).
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/md5.h>
#include <libavutil/mem.h>
}
#include <ffms.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "QETm2vFile3/ComPtr.h"
#include "QETm2vFile3/Im2vFile3.h"
#include "QETm2vFile3/MediaInterfaces.h"
#include "reader/Cm2vFile3.h"

namespace {

// Measures how fast pictures come out of the reader and whether a seek lands on the right one,
// with libavcodec, the ffmpeg tool and ffms2 as yardsticks. The benchmarks share one generated
// stream, made and cached on first use. The throughput runs count frames and let the library turn
// them into a rate. The two seek runs first read the stream from start to end once, keeping each
// picture's start, duration and MD5. They then draw identical times from that table, time each
// access themselves and compare the hash of the delivered picture with the stored one.
const std::string& StreamPath() {
    static const std::string path = [] {
        std::string dir = "/tmp/qet-bench";
        std::filesystem::create_directories(dir);
        std::string p = dir + "/delivery_pal_open_60s.m2v";
        if (!std::filesystem::exists(p)) {
            // ffmpeg writes under a temporary name and the rename comes only after it succeeds, so
            // an interrupted run leaves no half-made stream for the existence test above to accept
            // next time.
            std::string tmp = p + ".tmp";
            std::string cmd =
                "ffmpeg -v error -y -f lavfi -i testsrc2=size=720x576:rate=25 -t 60 -c:v mpeg2video "
                "-g 12 -bf 2 -b:v 4M -f mpeg2video '" +
                tmp + "'";
            if (std::system(cmd.c_str()) != 0) std::abort();
            std::filesystem::rename(tmp, p);
        }
        // Into the page cache.
        std::system(("cat '" + p + "' > /dev/null").c_str());
        return p;
    }();
    return path;
}

std::string Hex(const std::uint8_t d[16]) {
    // Each snprintf writes two digits and a terminator, and the next call overwrites that
    // terminator. The last starts at offset 30 and ends at 32, hence 33 bytes.
    char hex[33];
    for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", d[i]);
    return hex;
}

// A view of three 8-bit planes owned by someone else; the pointers must stay valid until the hash
// is taken. Strides and widths are in bytes.
struct Planes {
    const std::uint8_t* data[3];
    int stride[3];
    int width[3];
    int height[3];
};

// Hashes the visible bytes of each row, plane after plane, and leaves out the padding between
// width and stride. Two decoders that lay out their buffers differently therefore give the same
// MD5 for the same picture.
std::string PlanesMd5(const Planes& p) {
    AVMD5* md5 = av_md5_alloc();
    av_md5_init(md5);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < p.height[c]; ++y)
            av_md5_update(md5, p.data[c] + std::ptrdiff_t(y) * p.stride[c], p.width[c]);
    std::uint8_t d[16];
    av_md5_final(md5, d);
    av_free(md5);
    return Hex(d);
}

// The plane pointers belong to the frame, so pic holds its reference until the hash is finished.
std::string PictureMd5(IUnknown* video) {
    ComPtr<IUncompressedVideoFrame> pic;
    video->QueryInterface(IID_IUncompressedVideoFrame, pic.put_void());
    Planes p{};
    for (int c = 0; c < 3; ++c) {
        const BYTE* data = nullptr;
        LONG stride = 0, w = 0, h = 0;
        pic->GetPlane(c, &data, &stride, &w, &h);
        p.data[c] = data;
        p.stride[c] = stride;
        p.width[c] = w;
        p.height[c] = h;
    }
    return PlanesMd5(p);
}

// Chooses compressed or decoded delivery before opening the file, and aborts if the opening fails,
// since no benchmark here could go on without a reader.
ComPtr<Im2vFile3> OpenReader(bool compressed) {
    ComPtr<Im2vFile3> reader;
    QETReader::Cm2vFile3::CreateInstance(nullptr, IID_Im2vFile3, reader.put_void());
    reader->put_CompressedVideo(compressed ? VARIANT_TRUE : VARIANT_FALSE);
    // Widening byte by byte is enough because the path is plain ASCII.
    std::u16string wide(StreamPath().begin(), StreamPath().end());
    BSTR name = SysAllocString(wide.c_str());
    if (reader->OpenFile(name) != S_OK) std::abort();
    SysFreeString(name);
    return reader;
}

void ReadThrough(benchmark::State& state, bool compressed) {
    auto reader = OpenReader(compressed);
    std::int64_t frames = 0;
    for (auto _ : state) {
        // Rewinding lets one open reader serve every iteration, so the opening cost stays out of
        // the loop.
        reader->Seek(0.0);
        for (;;) {
            // Declared inside the loop so that each picture is released before the next is asked
            // for. A pointer still null after ReadVideo marks the end of the stream.
            ComPtr<IUnknown> video;
            reader->ReadVideo(video.put());
            if (!video) break;
            ++frames;
        }
    }
    // frames runs on across iterations, as the library divides the total by the total time.
    state.SetItemsProcessed(frames);
}

void BM_ReadVideoDecoded(benchmark::State& state) { ReadThrough(state, false); }
void BM_ReadVideoCompressed(benchmark::State& state) { ReadThrough(state, true); }

void BM_LibavcodecLoop(benchmark::State& state) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG2VIDEO);
    std::int64_t frames = 0;
    // The decoder and parser may read past the end of their input, so the buffer carries
    // libavcodec's padding, zeroed by the vector, behind the 10240 bytes that are filled.
    std::vector<std::uint8_t> piece(10240 + AV_INPUT_BUFFER_PADDING_SIZE);
    for (auto _ : state) {
        AVCodecContext* ctx = avcodec_alloc_context3(codec);
        ctx->thread_count = 1;
        ctx->thread_type = FF_THREAD_SLICE;
        avcodec_open2(ctx, codec, nullptr);
        AVCodecParserContext* parser = av_parser_init(AV_CODEC_ID_MPEG2VIDEO);
        AVPacket* pkt = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        FILE* f = std::fopen(StreamPath().c_str(), "rb");
        // Takes every picture that is ready. The decoder answers with an error code when it wants
        // more input or is finished, and that ends the loop.
        auto drain = [&] {
            while (avcodec_receive_frame(ctx, frame) == 0) {
                ++frames;
                av_frame_unref(frame);
            }
        };
        // The empty read at end of file still goes through the do loop once. A parser call with
        // zero bytes makes it hand over the last picture, which it was holding while it waited for
        // the next start code.
        for (bool eof = false; !eof;) {
            std::size_t n = std::fread(piece.data(), 1, 10240, f);
            eof = n == 0;
            const std::uint8_t* data = piece.data();
            int left = static_cast<int>(n);
            do {
                int used = av_parser_parse2(parser, ctx, &pkt->data, &pkt->size, data, left, AV_NOPTS_VALUE,
                                            AV_NOPTS_VALUE, 0);
                data += used;
                left -= used;
                if (pkt->size > 0) {
                    avcodec_send_packet(ctx, pkt);
                    drain();
                }
            } while (left > 0);
        }
        // A null packet puts the decoder into draining mode, which releases the pictures it still
        // holds for reordering.
        avcodec_send_packet(ctx, nullptr);
        drain();
        std::fclose(f);
        av_frame_free(&frame);
        av_packet_free(&pkt);
        av_parser_close(parser);
        avcodec_free_context(&ctx);
    }
    state.SetItemsProcessed(frames);
}

// Wall time around the whole child process, so starting ffmpeg and opening the file count too. The
// frame count is assumed from the stream's length, not measured.
void BM_FfmpegStreamCopy(benchmark::State& state) {
    std::int64_t frames = 0;
    const std::int64_t perRun = 1500;  // 60 s at 25 fps
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        int rc = std::system(("ffmpeg -v error -i '" + StreamPath() + "' -c copy -f null - 2>/dev/null").c_str());
        auto t1 = std::chrono::steady_clock::now();
        if (rc != 0) state.SkipWithError("ffmpeg failed");
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        frames += perRun;
    }
    state.SetItemsProcessed(frames);
}

struct Sequential {
    std::vector<double> start, duration;
    std::vector<std::string> md5;
    double end = 0.0;
    // Index of the last picture starting at or before t. With starts 0, 0.04 and 0.08, t = 0.05
    // makes upper_bound point at index 2, and the result is 1. A time before the first start gives
    // -1, and one past the end gives the last picture.
    int FrameAt(double t) const {
        auto it = std::upper_bound(start.begin(), start.end(), t);
        return static_cast<int>(it - start.begin()) - 1;
    }
};

// Built on first call and kept for the whole process; the seek benchmarks call it before their
// timed loops, so its cost stays out of their figures.
const Sequential& SequentialReading() {
    static const Sequential seq = [] {
        Sequential s;
        auto reader = OpenReader(false);
        for (;;) {
            double t = 0.0;
            // The position is asked before the read, so it is the start of the picture that the
            // read then returns.
            reader->get_videoCurrentTime(&t);
            ComPtr<IUnknown> video;
            reader->ReadVideo(video.put());
            if (!video) break;
            ComPtr<IMediaData> data;
            video->QueryInterface(IID_IMediaData, data.put_void());
            double d = 0.0;
            data->GetDuration(&d);
            s.start.push_back(t);
            s.duration.push_back(d);
            s.md5.push_back(PictureMd5(video.get()));
        }
        // The last picture's duration has to be added: a start of 59.96 and a duration of 0.04
        // give an end of 60.
        s.end = s.start.back() + s.duration.back();
        return s;
    }();
    return seq;
}

// 200 times away from picture boundaries, where every picture is unambiguous.
std::vector<double> SeekTimes() {
    const Sequential& s = SequentialReading();
    // The fixed seed gives both seek benchmarks the same list of times.
    std::mt19937_64 rng(20240601);
    std::uniform_real_distribution<double> dist(0.0, s.end);
    std::vector<double> times;
    while (times.size() < 200) {
        double t = dist(rng);
        int i = s.FrameAt(t);
        // Draws within 1 ms of either edge of a picture are thrown away and replaced, so rounding
        // cannot move a time to the neighbouring picture.
        if (t - s.start[i] > 1e-3 && s.start[i] + s.duration[i] - t > 1e-3) times.push_back(t);
    }
    return times;
}

// Takes ms by value because it sorts it. For 200 samples the median is element 100 and the 95th
// percentile element 190, counted from 0. An empty list is not allowed.
void Report(benchmark::State& state, std::vector<double> ms, int right) {
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p95_ms"] = ms[static_cast<std::size_t>(ms.size() * 0.95)];
    state.counters["right_of_200"] = right;
}

void BM_ExactSeek(benchmark::State& state) {
    const Sequential& s = SequentialReading();
    auto times = SeekTimes();
    auto reader = OpenReader(false);
    for (auto _ : state) {
        std::vector<double> ms;
        int right = 0;
        for (double t : times) {
            auto t0 = std::chrono::steady_clock::now();
            reader->Seek(t);
            ComPtr<IUnknown> video;
            reader->ReadVideo(video.put());
            // The clock stops before the picture is hashed, so checking costs nothing in the
            // figures.
            auto t1 = std::chrono::steady_clock::now();
            ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            if (video && PictureMd5(video.get()) == s.md5[s.FrameAt(t)]) ++right;
        }
        Report(state, ms, right);
    }
}

void BM_Ffms2GetFrame(benchmark::State& state) {
    const Sequential& s = SequentialReading();
    auto times = SeekTimes();
    FFMS_Init(0, 0);
    char message[1024];
    FFMS_ErrorInfo err{FFMS_ERROR_SUCCESS, FFMS_ERROR_SUCCESS, sizeof message, message};
    // Each step runs only if the one before succeeded: a missing indexer gives a null index, then
    // track -1, then a null source. The single test of source below covers them all, and message
    // holds the text of the failure.
    FFMS_Indexer* indexer = FFMS_CreateIndexer(StreamPath().c_str(), &err);
    FFMS_Index* index = indexer ? FFMS_DoIndexing2(indexer, FFMS_IEH_ABORT, &err) : nullptr;
    int track = index ? FFMS_GetFirstTrackOfType(index, FFMS_TYPE_VIDEO, &err) : -1;
    FFMS_VideoSource* source =
        track >= 0 ? FFMS_CreateVideoSource(StreamPath().c_str(), track, index, 1, FFMS_SEEK_NORMAL, &err) : nullptr;
    if (!source) {
        state.SkipWithError(message);
        for (auto _ : state) {
        }
        return;
    }
    for (auto _ : state) {
        std::vector<double> ms;
        int right = 0;
        for (double t : times) {
            // ffms2 is addressed by picture number, so the time is translated before the clock
            // starts.
            int n = s.FrameAt(t);
            auto t0 = std::chrono::steady_clock::now();
            const FFMS_Frame* frame = FFMS_GetFrame(source, n, &err);
            auto t1 = std::chrono::steady_clock::now();
            ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            // A failed call keeps its time in the list but cannot count as right.
            if (!frame) continue;
            Planes p{};
            for (int c = 0; c < 3; ++c) {
                p.data[c] = frame->Data[c];
                p.stride[c] = frame->Linesize[c];
                // Chroma is taken as half size in both directions, rounded up: 720x576 gives
                // 360x288. The layout must match what PictureMd5 hashes, or no picture would
                // compare equal.
                p.width[c] = c == 0 ? frame->EncodedWidth : (frame->EncodedWidth + 1) / 2;
                p.height[c] = c == 0 ? frame->EncodedHeight : (frame->EncodedHeight + 1) / 2;
            }
            if (PlanesMd5(p) == s.md5[n]) ++right;
        }
        Report(state, ms, right);
    }
    FFMS_DestroyVideoSource(source);
    FFMS_DestroyIndex(index);
}

BENCHMARK(BM_ReadVideoDecoded)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LibavcodecLoop)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadVideoCompressed)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// Manual time makes the library use the value given to SetIterationTime, because CPU time spent in
// the child process would not show up in this one.
BENCHMARK(BM_FfmpegStreamCopy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
// One iteration already covers all 200 times, and the useful figures are the counters set by
// Report.
BENCHMARK(BM_ExactSeek)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Ffms2GetFrame)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
