// Stream parser and video decoder on arbitrary bytes.  The first byte picks
// the buffer size, so that start codes and headers meet buffer edges in every
// way; a Restart/Reset in the middle covers repositioning.
#include <cstddef>
#include <cstdint>

#include "media/MediaBuffer.h"
#include "media/StreamParser.h"
#include "media/VideoDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace QETMedia;
    if (size < 2) return 0;
    const std::size_t piece = 1 + data[0] * 41u;
    const bool reposition = data[1] & 1;
    data += 2;
    size -= 2;
    ComPtr<StreamParser> parser = MakeComObject<StreamParser>();
    ComPtr<VideoDecoder> decoder = MakeComObject<VideoDecoder>();
    decoder->Start();
    auto pump = [&] {
        for (;;) {
            ComPtr<IUnknown> frame;
            parser->GetFrame(0, frame.put());
            if (!frame) return;
            decoder->PutFrame(0, frame.get());
            ComPtr<IUnknown> picture;
            decoder->GetPicture(picture.put());
        }
    };
    for (std::size_t pos = 0; pos < size; pos += piece) {
        std::size_t n = size - pos < piece ? size - pos : piece;
        ComPtr<MediaBuffer> buffer = MakeComObject<MediaBuffer>();
        buffer->Allocate(static_cast<LONG>(n));
        BYTE* p = nullptr;
        buffer->GetBuffer(&p);
        for (std::size_t i = 0; i < n; ++i) p[i] = data[pos + i];
        buffer->SetValidLength(static_cast<LONG>(n));
        parser->PutBuffer(buffer.get(), nullptr);
        pump();
        if (reposition && pos < size / 2 && pos + piece >= size / 2) {
            parser->Restart();
            decoder->Reset();
        }
    }
    parser->EndOfStream();
    pump();
    decoder->Drain();
    for (;;) {
        ComPtr<IUnknown> picture;
        decoder->GetPicture(picture.put());
        if (!picture) break;
    }
    return 0;
}
