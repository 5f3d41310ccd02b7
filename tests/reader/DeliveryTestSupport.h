// Opening real streams through a reader and collecting what ReadVideo gives.
#pragma once

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/md5.h>
#include <libavutil/mem.h>
}

#include <cstdio>
#include <string>
#include <vector>

#include "QETm2vFile3/ComPtr.h"
#include "QETm2vFile3/Im2vFile3.h"
#include "QETm2vFile3/MediaInterfaces.h"
#include "tests/reader/ReaderTestSupport.h"
#include "tests/support/TestStreams.h"

namespace delivery_test {

// Each byte of path becomes one UTF-16 unit, which is right for ASCII paths. The BSTR stays the
// caller's under COM rules for in arguments, so it is freed here whether or not the open
// succeeded.
inline HRESULT Open(const ComPtr<Im2vFile3>& reader, const std::string& path) {
    std::u16string wide(path.begin(), path.end());
    BSTR name = SysAllocString(wide.c_str());
    HRESULT hr = reader->OpenFile(name);
    SysFreeString(name);
    return hr;
}

inline std::string Hex(const std::uint8_t digest[16]) {
    // 32 digits and a terminator. Each snprintf writes two digits and a null that the next pass
    // overwrites; the last null lands in hex[32].
    char hex[33];
    for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return hex;
}

// MD5 of the packed Y, U, V planes (rows of their visible width), as
// ffmpeg -f framemd5 computes it; of the bytes for a compressed frame.
inline std::string FrameMd5(IUnknown* video) {
    AVMD5* md5 = av_md5_alloc();
    av_md5_init(md5);
    ComPtr<IUncompressedVideoFrame> picture;
    ComPtr<ICompressedVideoFrame> compressed;
    // The frame's own interfaces choose what is hashed, so the same helper serves both reader
    // modes without being told which is set.
    if (SUCCEEDED(video->QueryInterface(IID_IUncompressedVideoFrame, picture.put_void())) && picture) {
        for (LONG plane = 0; plane < 3; ++plane) {
            const BYTE* data = nullptr;
            LONG stride = 0, width = 0, height = 0;
            EXPECT_EQ(picture->GetPlane(plane, &data, &stride, &width, &height), S_OK);
            // Hashes width bytes of each row and steps by stride, because padding at the row ends
            // would change the digest. The row is widened before the multiplication so that large
            // offsets do not overflow, and a plane without data is passed over.
            for (LONG row = 0; data && row < height; ++row)
                av_md5_update(md5, data + std::ptrdiff_t(row) * stride, width);
        }
    } else if (SUCCEEDED(video->QueryInterface(IID_ICompressedVideoFrame, compressed.put_void())) && compressed) {
        const BYTE* data = nullptr;
        LONG n = 0;
        compressed->GetData(&data, &n);
        av_md5_update(md5, data, n);
    } else {
        // Not fatal: the function goes on and returns the digest of no bytes, which the caller's
        // comparison then sees.
        ADD_FAILURE() << "a delivered frame answers neither frame interface";
    }
    std::uint8_t digest[16];
    av_md5_final(md5, digest);
    av_free(md5);
    return Hex(digest);
}

inline double Duration(IUnknown* video) {
    // Stays -1 when the frame has no IMediaData, a value that fails any check for a positive
    // duration.
    double d = -1.0;
    ComPtr<IMediaData> data;
    if (SUCCEEDED(video->QueryInterface(IID_IMediaData, data.put_void())) && data) data->GetDuration(&d);
    return d;
}

struct Delivered {
    double time;  // videoCurrentTime before the ReadVideo
    double duration;
    std::string md5;
};

// One ReadVideo; false at the end of the stream.
inline bool ReadOne(const ComPtr<Im2vFile3>& reader, Delivered* out) {
    // Taken before the read, since afterwards the clock already stands at the end of this frame.
    double time = 0.0;
    reader->get_videoCurrentTime(&time);
    ComPtr<IUnknown> video;
    EXPECT_EQ(reader->ReadVideo(video.put()), S_OK);
    // At the end of the stream *out keeps its former contents, so use it only after true.
    if (!video) return false;
    *out = {time, Duration(video.get()), FrameMd5(video.get())};
    return true;
}

// The limit keeps a reader that never reports its end from looping for ever. It is tested before
// each read, so stopping at the limit does not consume one more frame.
inline std::vector<Delivered> ReadToEnd(const ComPtr<Im2vFile3>& reader, std::size_t limit = 100000) {
    std::vector<Delivered> all;
    Delivered d;
    while (all.size() < limit && ReadOne(reader, &d)) all.push_back(d);
    return all;
}

inline double VideoDuration(const ComPtr<Im2vFile3>& reader) {
    double d = 0.0;
    reader->get_videoDuration(&d);
    return d;
}

inline double CurrentTime(const ComPtr<Im2vFile3>& reader) {
    double t = 0.0;
    reader->get_videoCurrentTime(&t);
    return t;
}

struct Entry {
    LONGLONG offset;
    double time;  // on the reader's timeline
};

inline std::vector<Entry> Entries(const ComPtr<Im2vFile3>& reader) {
    ComPtr<IQETm2vIndexInspect> inspect;
    EXPECT_EQ(reader->QueryInterface(IID_IQETm2vIndexInspect, inspect.put_void()), S_OK);
    LONG count = 0;
    double timeBase = 0.0;
    inspect->get_EntryCount(&count);
    inspect->get_TimeBase(&timeBase);
    std::vector<Entry> entries;
    for (LONG i = 0; i < count; ++i) {
        LONGLONG offset = 0;
        double pts = 0.0;
        inspect->GetEntry(i, &offset, &pts);
        // Index times are absolute; taking off the time base puts them on the scale of
        // videoCurrentTime. With a time base of 500, an entry at 540 becomes 40.
        entries.push_back({offset, pts - timeBase});
    }
    return entries;
}

// Temporal reference of the first picture at or after offset, or -1.
inline int TemporalReferenceAt(const std::vector<unsigned char>& bytes, std::size_t offset) {
    // The ten bits after the start code are the value: eight from the first byte and the top two
    // of the second. Bytes 0x01 0x80 give 1 << 2 | 2, which is 6.
    for (std::size_t i = offset; i + 5 < bytes.size(); ++i)
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && bytes[i + 3] == 0)
            return (bytes[i + 4] << 2) | (bytes[i + 5] >> 6);
    return -1;
}

// True when every entry's intra picture carries the same temporal reference.
inline bool EntriesShareLayout(const std::vector<unsigned char>& bytes, const std::vector<Entry>& entries) {
    // No entries count as a shared layout. Otherwise the first entry sets the reference, and an
    // entry with no picture after it compares as -1.
    if (entries.empty()) return true;
    int first = TemporalReferenceAt(bytes, static_cast<std::size_t>(entries[0].offset));
    for (const auto& e : entries)
        if (TemporalReferenceAt(bytes, static_cast<std::size_t>(e.offset)) != first) return false;
    return true;
}

// The index of the delivered frame whose [time, time + duration) holds t, or -1.
inline int FrameAt(const std::vector<Delivered>& frames, double t) {
    // The intervals are half open, so a boundary belongs to the later frame: with frames at 0 and
    // 40 lasting 40 each, t = 40 gives 1 and t = 80 gives -1.
    for (std::size_t i = 0; i < frames.size(); ++i)
        if (frames[i].time <= t && t < frames[i].time + frames[i].duration) return static_cast<int>(i);
    return -1;
}

}  // namespace delivery_test
