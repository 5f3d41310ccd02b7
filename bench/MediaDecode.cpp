// Decode throughput of our stream parser + video decoder against a plain
// libavcodec loop (av_parser_parse2 + avcodec_send_packet/receive_frame) over
// the same bytes in memory, both fed in 10240-byte pieces, with the same
// number of slice threads.  "Ratio" runs both alternately and reports
// ours / libavcodec (frames per second), the median of its rounds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "media/MediaBuffer.h"
#include "media/StreamParser.h"
#include "media/VideoDecoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
// Both decoders are fed in steps of this size, so neither gains from larger input.
constexpr std::size_t kPiece = 10240;

// 720x576, 25 fps, 12-picture open groups, 20 s.
const Bytes& Stream() {
    static const Bytes bytes = [] {
        std::string path = "/tmp/qet-bench-media-decode.m2v";
        std::ifstream probe(path, std::ios::binary);
        // peek() also catches a file that exists but is empty, which is made again just like a
        // missing one.
        if (!probe.good() || probe.peek() == EOF) {
            std::string cmd =
                "ffmpeg -v error -y -f lavfi -i testsrc2=size=720x576:rate=25 -t 20 -c:v mpeg2video -g 12 -bf 2 "
                "-b:v 5M -f mpeg2video " +
                path;
            if (std::system(cmd.c_str()) != 0) std::abort();
        }
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }();
    return bytes;
}

// Pushes the stream through parser and decoder as a reader would: each piece goes into the parser,
// and pump then moves on whatever has become available. Returns the number of pictures, which the
// callers turn into a rate.
std::size_t DecodeOurs(const Bytes& s, int threads) {
    using namespace QETMedia;
    ComPtr<StreamParser> parser = MakeComObject<StreamParser>();
    ComPtr<VideoDecoder> decoder = MakeComObject<VideoDecoder>(threads);
    std::size_t pictures = 0;
    bool started = false;
    // Moves data on until the parser has nothing more to give, then returns so that the next piece
    // can be put in. It is called after every piece and once more after EndOfStream.
    auto pump = [&] {
        for (;;) {
            // The decoder needs the input format before it can start, and the parser can only
            // report one after seeing enough of the stream. Until then pump returns early, and the
            // frames wait in the parser.
            if (!started) {
                ComPtr<IUnknown> format;
                parser->GetFormat(0, format.put());
                if (!format) return;
                decoder->SetInputFormat(format.get());
                decoder->Start();
                started = true;
            }
            ComPtr<IUnknown> frame;
            parser->GetFrame(0, frame.put());
            if (!frame) return;
            decoder->PutFrame(0, frame.get());
            ComPtr<IUnknown> picture;
            // Takes at most one picture per frame put in. Pictures still held back at the end are
            // collected by the loop after Drain.
            decoder->GetPicture(picture.put());
            if (picture) ++pictures;
        }
    };
    for (std::size_t pos = 0; pos < s.size(); pos += kPiece) {
        // A fresh buffer per piece, as the file reader hands them over.
        ComPtr<MediaBuffer> buffer = MakeComObject<MediaBuffer>();
        std::size_t n = std::min(kPiece, s.size() - pos);
        // Every buffer has the full piece size; SetValidLength then marks how much of it is
        // filled, which is less than kPiece only for a last, shorter piece.
        buffer->Allocate(static_cast<LONG>(kPiece));
        BYTE* p = nullptr;
        buffer->GetBuffer(&p);
        std::copy(s.begin() + static_cast<std::ptrdiff_t>(pos), s.begin() + static_cast<std::ptrdiff_t>(pos + n), p);
        buffer->SetValidLength(static_cast<LONG>(n));
        parser->PutBuffer(buffer.get(), nullptr);
        pump();
    }
    // The order matters: the end signal lets the parser release its last frame, pump hands that to
    // the decoder, and only then may the decoder be drained.
    parser->EndOfStream();
    pump();
    decoder->Drain();
    for (;;) {
        ComPtr<IUnknown> picture;
        decoder->GetPicture(picture.put());
        if (!picture) break;
        ++pictures;
    }
    return pictures;
}

// The counterpart to DecodeOurs, with the same pieces and thread count. Set-up and tear-down lie
// inside the function, so they are timed on both sides.
std::size_t DecodeLibav(const Bytes& s, int threads) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG2VIDEO);
    AVCodecParserContext* parser = av_parser_init(AV_CODEC_ID_MPEG2VIDEO);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->thread_count = threads;
    ctx->thread_type = FF_THREAD_SLICE;
    avcodec_open2(ctx, codec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    std::size_t pictures = 0;
    std::vector<std::uint8_t> piece(kPiece + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    auto drain = [&] {
        while (avcodec_receive_frame(ctx, frame) == 0) {
            ++pictures;
            av_frame_unref(frame);
        }
    };
    for (std::size_t pos = 0;; pos += kPiece) {
        // Past the end n becomes 0, and that extra pass flushes the parser before the loop breaks.
        // With 25000 bytes the passes take 10240, 10240, 4520 and 0.
        std::size_t n = pos < s.size() ? std::min(kPiece, s.size() - pos) : 0;
        // Both ends are clamped to the size because pos can run beyond it: in the pass at 30720 of
        // 25000 bytes both iterators are the end, and nothing is copied.
        std::copy(s.begin() + static_cast<std::ptrdiff_t>(std::min(pos, s.size())),
                  s.begin() + static_cast<std::ptrdiff_t>(std::min(pos + n, s.size())), piece.begin());
        const std::uint8_t* data = piece.data();
        int left = static_cast<int>(n);
        do {
            int used =
                av_parser_parse2(parser, ctx, &pkt->data, &pkt->size, data, left, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            data += used;
            left -= used;
            if (pkt->size) {
                avcodec_send_packet(ctx, pkt);
                drain();
            }
        } while (left > 0);
        if (n == 0) break;
    }
    // Starts draining, so that pictures kept back for reordering are counted too.
    avcodec_send_packet(ctx, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&pkt);
    av_parser_close(parser);
    avcodec_free_context(&ctx);
    return pictures;
}

void BM_Ours(benchmark::State& state) {
    const Bytes& s = Stream();
    std::size_t pictures = 0;
    for (auto _ : state) pictures += DecodeOurs(s, static_cast<int>(state.range(0)));
    // kIsRate divides the total over all passes by the elapsed time, which gives pictures per
    // second.
    state.counters["fps"] = benchmark::Counter(static_cast<double>(pictures), benchmark::Counter::kIsRate);
}

void BM_Libavcodec(benchmark::State& state) {
    const Bytes& s = Stream();
    std::size_t pictures = 0;
    for (auto _ : state) pictures += DecodeLibav(s, static_cast<int>(state.range(0)));
    state.counters["fps"] = benchmark::Counter(static_cast<double>(pictures), benchmark::Counter::kIsRate);
}

// Runs the two decoders back to back in each round, so that slow changes in machine load affect
// both sides of a ratio alike.
void BM_Ratio(benchmark::State& state) {
    const Bytes& s = Stream();
    int threads = static_cast<int>(state.range(0));
    std::vector<double> ratios;
    std::size_t ours = 0, theirs = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        ours = DecodeOurs(s, threads);
        auto t1 = std::chrono::steady_clock::now();
        theirs = DecodeLibav(s, threads);
        auto t2 = std::chrono::steady_clock::now();
        double oursFps = static_cast<double>(ours) / std::chrono::duration<double>(t1 - t0).count();
        double theirFps = static_cast<double>(theirs) / std::chrono::duration<double>(t2 - t1).count();
        ratios.push_back(oursFps / theirFps);
    }
    std::sort(ratios.begin(), ratios.end());
    // The middle of the sorted rounds: with the 7 iterations set below, index 3. One disturbed
    // round therefore does not move the result.
    state.counters["ratio"] = ratios[ratios.size() / 2];
    // The counts of the last round are reported so that a ratio between different numbers of
    // pictures can be noticed.
    state.counters["pictures_ours"] = static_cast<double>(ours);
    state.counters["pictures_libavcodec"] = static_cast<double>(theirs);
}

// The argument is the thread count. Wall-clock time is used because the main thread's CPU time
// would leave out the work of the slice threads.
BENCHMARK(BM_Ours)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Libavcodec)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ratio)->Arg(1)->Arg(4)->Iterations(7)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
