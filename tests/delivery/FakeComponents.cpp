/*
 * These fakes turn a plain byte string into frames, pictures and a journal of calls, so a test can
 * follow the delivery chain without real MPEG data. Bytes put into the parser pile up until a '|'
 * closes a frame; the decoder copies each frame into a picture and may hold it back to change the
 * order. The options, the last format and the journal are globals shared by every object made
 * here. Constructing FakeComponents resets them and registers the factories, so it has to happen
 * before the code under test creates a component.
 */
#include "tests/delivery/FakeComponents.h"

#include <cstring>
#include <deque>
#include <memory>

#include "media/CodedPictureInfo.h"
#include "media/ComponentRegistry.h"
#include "media/VideoDecoder.h"

namespace fakes {

namespace {

// One step of a QueryInterface chain. On a mismatch it leaves *ppv alone, so the next step can
// try. The caller's cast picks the base whose address is stored: a void pointer loses its type, so
// the address must already be that of the interface asked for.
template <class I>
bool Answer(REFIID riid, REFIID iid, I* self, void** ppv) {
    if (riid != iid) return false;
    *ppv = self;
    self->AddRef();
    return true;
}

// Read at the moment of use, not copied into each parser, so a change made through Options() also
// reaches parsers that already exist.
ParserOptions g_options;
ComPtr<Format> g_lastFormat;

}  // namespace

Journal& TheJournal() {
    static Journal journal;
    return journal;
}

// The comma goes in front of an entry once there is text before it: "restart" and "eos" give
// "restart,eos", and an empty journal gives an empty string.
std::string Journal::Joined() const {
    std::string s;
    for (const auto& c : calls) s += (s.empty() ? "" : ",") + c;
    return s;
}

// ---- Buffer ----------------------------------------------------------------
HRESULT Buffer::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (Answer(riid, IID_IUnknown, static_cast<IMediaData*>(this), ppv)) return S_OK;
    if (Answer(riid, IID_IMediaData, static_cast<IMediaData*>(this), ppv)) return S_OK;
    return E_NOINTERFACE;
}
HRESULT Buffer::Allocate(LONG size) {
    // Replaces earlier contents with zeros; the valid length is separate and keeps its value until
    // SetValidLength.
    bytes.assign(static_cast<std::size_t>(size), 0);
    return S_OK;
}
// Before Allocate, or after allocating 0 bytes, the pointer is null and the call still succeeds.
HRESULT Buffer::GetBuffer(BYTE** p) {
    *p = bytes.empty() ? nullptr : bytes.data();
    return S_OK;
}
HRESULT Buffer::GetValidLength(LONG* p) {
    *p = valid;
    return S_OK;
}
HRESULT Buffer::SetValidLength(LONG n) {
    valid = n;
    return S_OK;
}
HRESULT Buffer::SetSeekMarker(SHORT m) {
    marker = m;
    return S_OK;
}
HRESULT Buffer::GetSeekMarker(SHORT* p) {
    *p = marker;
    return S_OK;
}
HRESULT Buffer::GetTimeStamp(DOUBLE* p) {
    *p = stamp;
    return S_OK;
}
HRESULT Buffer::SetTimeStamp(DOUBLE t) {
    stamp = t;
    return S_OK;
}
HRESULT Buffer::GetDuration(DOUBLE* p) {
    *p = duration;
    return S_OK;
}
HRESULT Buffer::SetDuration(DOUBLE d) {
    duration = d;
    return S_OK;
}

// ---- Frame -----------------------------------------------------------------
HRESULT Frame::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Several bases derive from IUnknown, so the cast names one of them; using the same one each
    // time gives the object a single identity pointer. With answersUnknown off, only this query
    // fails and the other interfaces still answer.
    if (answersUnknown && Answer(riid, IID_IUnknown, static_cast<IMediaData*>(this), ppv)) return S_OK;
    if (Answer(riid, IID_IMediaData, static_cast<IMediaData*>(this), ppv)) return S_OK;
    // The kind decides which frame interface exists: 'c' refuses the uncompressed one and 'u' the
    // compressed one, so a caller can tell the two apart by asking.
    if (kind == 'c' && Answer(riid, IID_ICompressedVideoFrame, static_cast<ICompressedVideoFrame*>(this), ppv))
        return S_OK;
    if (kind == 'u' && Answer(riid, IID_IUncompressedVideoFrame, static_cast<IUncompressedVideoFrame*>(this), ppv))
        return S_OK;
    if (Answer(riid, IID_IPictureSerial, static_cast<IPictureSerial*>(this), ppv)) return S_OK;
    return E_NOINTERFACE;
}
HRESULT Frame::SetSerial(ULONGLONG s) {
    serial = s;
    return S_OK;
}
// A frame never given a serial reports 0 with S_FALSE; a serial that was set to 0 reports 0 with
// S_OK.
HRESULT Frame::GetSerial(ULONGLONG* p) {
    *p = serial.value_or(0);
    return serial ? S_OK : S_FALSE;
}
// Points into the frame's own string, so it holds only while the frame lives and its bytes stay
// unchanged.
HRESULT Frame::GetBuffer(BYTE** p) {
    *p = reinterpret_cast<BYTE*>(bytes.data());
    return S_OK;
}
HRESULT Frame::GetValidLength(LONG* p) {
    *p = static_cast<LONG>(bytes.size());
    return S_OK;
}
HRESULT Frame::SetSeekMarker(SHORT m) {
    marker = m;
    return S_OK;
}
HRESULT Frame::GetSeekMarker(SHORT* p) {
    *p = marker;
    return S_OK;
}
HRESULT Frame::GetTimeStamp(DOUBLE* p) {
    *p = stamp;
    return S_OK;
}
HRESULT Frame::SetTimeStamp(DOUBLE t) {
    stamp = t;
    return S_OK;
}
HRESULT Frame::GetDuration(DOUBLE* p) {
    *p = duration;
    return S_OK;
}
HRESULT Frame::SetDuration(DOUBLE d) {
    duration = d;
    return S_OK;
}
HRESULT Frame::GetStampIndicator(LONG* p) {
    *p = indicator;
    return S_OK;
}
HRESULT Frame::GetData(const BYTE** p, LONG* n) {
    *p = reinterpret_cast<const BYTE*>(bytes.data());
    *n = static_cast<LONG>(bytes.size());
    return S_OK;
}
// Fixed, whatever header the bytes hold; the fake decoder parses the bytes itself and does not ask
// here.
HRESULT Frame::GetPictureType(LONG* p) {
    *p = QET_PICTURE_I;
    return S_OK;
}
HRESULT Frame::GetTemporalReference(LONG* p) {
    *p = 0;
    return S_OK;
}
HRESULT Frame::GetWidth(LONG* p) {
    *p = 16;
    return S_OK;
}
HRESULT Frame::GetHeight(LONG* p) {
    *p = 16;
    return S_OK;
}
HRESULT Frame::GetChromaFormat(LONG* p) {
    *p = QET_CHROMA_420;
    return S_OK;
}
HRESULT Frame::GetPlane(LONG, const BYTE**, LONG*, LONG*, LONG*) { return E_NOTIMPL; }
HRESULT Frame::GetInterlaced(VARIANT_BOOL* a, VARIANT_BOOL* b) {
    *a = VARIANT_FALSE;
    // Only the second result is optional; the first pointer must be valid.
    if (b) *b = VARIANT_FALSE;
    return S_OK;
}
HRESULT Frame::GetDecodeDamage(LONG* p) {
    *p = damage;
    return S_OK;
}

// ---- Format ----------------------------------------------------------------
HRESULT Format::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (Answer(riid, IID_IUnknown, static_cast<IVideoFormat*>(this), ppv)) return S_OK;
    if (answersVideoFormat && Answer(riid, IID_IVideoFormat, static_cast<IVideoFormat*>(this), ppv)) return S_OK;
    return E_NOINTERFACE;
}
HRESULT Format::SetCompression(DWORD c) {
    compression = c;
    return S_OK;
}
HRESULT Format::SetFormatKind(LONG k) {
    kind = k;
    return S_OK;
}
HRESULT Format::GetBitrateFixed(SHORT* p) {
    *p = fixed;
    return S_OK;
}
HRESULT Format::SetBitrate(LONG b) {
    bitrate = b;
    // Counted so that a test can tell a call that sets the same value from no call.
    ++bitrateCalls;
    return S_OK;
}
HRESULT Format::GetCompression(DWORD* p) {
    *p = compression;
    return S_OK;
}
HRESULT Format::GetBitrate(LONG* p) {
    *p = bitrate;
    return S_OK;
}
HRESULT Format::GetWidth(LONG* p) {
    *p = 16;
    return S_OK;
}
HRESULT Format::GetHeight(LONG* p) {
    *p = 16;
    return S_OK;
}
HRESULT Format::GetDisplayAspect(LONG* n, LONG* d) {
    *n = 4;
    *d = 3;
    return S_OK;
}
// 25 frames per second matches the 40 ms a frame lasts by default.
HRESULT Format::GetFrameRate(LONG* n, LONG* d) {
    *n = 25;
    *d = 1;
    return S_OK;
}
HRESULT Format::GetChromaFormat(LONG* p) {
    *p = QET_CHROMA_420;
    return S_OK;
}
HRESULT Format::GetProfileLevel(LONG* p, LONG* l) {
    *p = 0;
    *l = 0;
    return S_OK;
}
HRESULT Format::GetInterlaced(VARIANT_BOOL* p) {
    *p = VARIANT_FALSE;
    return S_OK;
}

// ---- Parser ----------------------------------------------------------------
namespace {

ComPtr<Frame> MakeFrame(char kind, std::string bytes, int id) {
    auto f = ComPtr<Frame>::Attach(new Frame());
    f->kind = kind;
    f->id = id;
    f->bytes = std::move(bytes);
    std::size_t n = f->bytes.size();
    // For "Sab~3|" n is 6: '|' at 5, '~' at 3 and the digit '3' at 4 give 30 ms. The n >= 3 test
    // comes first because the indices would wrap below zero on shorter strings. Anything else
    // keeps the default duration.
    if (n >= 3 && f->bytes[n - 1] == '|' && f->bytes[n - 3] == '~' && f->bytes[n - 2] >= '0' && f->bytes[n - 2] <= '9')
        f->duration = 10.0 * (f->bytes[n - 2] - '0');
    f->answersUnknown = g_options.framesAnswerUnknown;
    return f;
}

struct Parser final : QETMedia::ComObject<IStreamParser, IParserParameters> {
    // Bytes of the unfinished frame, kept between PutBuffer calls: "Sa|b" followed by "c|" gives
    // the frames "Sa|" and "bc|".
    std::string carry;
    std::deque<ComPtr<Frame>> frames;
    ComPtr<Format> format;
    int made = 0;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (Answer(riid, IID_IUnknown, static_cast<IStreamParser*>(this), ppv)) return S_OK;
        if (Answer(riid, IID_IStreamParser, static_cast<IStreamParser*>(this), ppv)) return S_OK;
        if (g_options.answersParameters &&
            Answer(riid, IID_IParserParameters, static_cast<IParserParameters*>(this), ppv))
            return S_OK;
        return E_NOINTERFACE;
    }

    // Drops partial and waiting frames and numbers from 0 again, but keeps the format, so a later
    // 'S' makes no second one.
    HRESULT STDMETHODCALLTYPE Restart() override {
        TheJournal().calls.push_back("restart");
        carry.clear();
        frames.clear();
        made = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PutBuffer(IMediaData* buffer, LONG* consumed) override {
        BYTE* data = nullptr;
        LONG n = 0;
        buffer->GetBuffer(&data);
        buffer->GetValidLength(&n);
        TheJournal().bufferSizes.push_back(n);
        for (LONG i = 0; i < n; ++i) {
            char c = static_cast<char>(data[i]);
            // Just the first 'S' makes a format, and the letter stays part of its frame's bytes.
            if (c == 'S' && !format && g_options.giveFormat) {
                format = ComPtr<Format>::Attach(new Format());
                format->fixed = g_options.formatFixed;
                format->answersVideoFormat = g_options.formatAnswersVideoFormat;
                g_lastFormat = format;
            }
            carry += c;
            if (c == '|') {
                frames.push_back(MakeFrame('c', carry, made++));
                carry.clear();
            }
        }
        if (consumed) *consumed = n;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetFrame(LONG, IUnknown** out) override {
        *out = nullptr;
        // Running out of frames is no error: the caller gets S_OK with a null pointer.
        if (frames.empty()) return S_OK;
        *out = static_cast<IMediaData*>(frames.front().Detach());
        // Detach has passed the queue's reference to the caller, so this removes an entry that is
        // already null.
        frames.pop_front();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetFormat(LONG, IUnknown** out) override {
        *out = nullptr;
        if (format) {
            *out = static_cast<IVideoFormat*>(format.get());
            // The parser keeps its format, so the caller needs a reference of its own, unlike in
            // GetFrame.
            format->AddRef();
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetOutputMode(LONG mode) override {
        TheJournal().calls.push_back("mode " + std::to_string(mode));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetStreamSelection(LONG s) override {
        TheJournal().calls.push_back("select " + std::to_string(s));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EndOfStream() override {
        TheJournal().calls.push_back("eos");
        // No empty frame is made when the data ended exactly on '|'. Clearing the carry afterwards
        // keeps a second call from adding the same tail again.
        if (!carry.empty()) frames.push_back(MakeFrame('c', carry, made++));
        carry.clear();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetParameter(BSTR name, VARIANT value) override {
        std::u16string n(name, SysStringLen(name));
        // Cuts each UTF-16 unit to one char, which is enough for ASCII parameter names.
        std::string narrow(n.begin(), n.end());
        // Logs the variant's type number, then its boolVal whatever the type: a VT_BOOL of false
        // reads "11:0", and true reads "11:-1".
        TheJournal().calls.push_back("param " + narrow + "=" + std::to_string(value.vt) + ":" +
                                     std::to_string(value.boolVal));
        return S_OK;
    }
};

// Reorders as an MPEG decoder does: a frame whose bytes hold a B-picture
// header comes out at once, any other frame one frame late.  The stamp and
// serial the pump put on a frame travel with its picture; a frame passed
// with the discard flag gives no picture.
struct Decoder final : QETMedia::ComObject<IVideoDecoder> {
    // The latest picture that is not a B-picture, waiting for the next such picture or for Drain.
    ComPtr<Frame> held;
    std::deque<ComPtr<Frame>> out;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (Answer(riid, IID_IUnknown, static_cast<IVideoDecoder*>(this), ppv)) return S_OK;
        if (Answer(riid, IID_IVideoDecoder, static_cast<IVideoDecoder*>(this), ppv)) return S_OK;
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE SetInputFormat(IUnknown* f) override {
        TheJournal().calls.push_back(f ? "input" : "input null");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Start() override {
        TheJournal().calls.push_back("start");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        TheJournal().calls.push_back("reset");
        // Pictures held or ready are lost here, not delivered.
        held = nullptr;
        out.clear();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PutFrame(LONG flags, IUnknown* frame) override {
        // The static cast is right only for pointers handed out through the IMediaData base, as
        // GetFrame and QueryInterface do. A null frame, or media data that is not a Frame, ends in
        // E_INVALIDARG.
        auto* f = dynamic_cast<Frame*>(static_cast<IMediaData*>(frame));
        if (!f) return E_INVALIDARG;
        // Returns before the held picture is touched, so a discarded frame does not push it out.
        if (flags & QETMedia::kPutFrameDiscard) {
            TheJournal().calls.push_back("put discard " + std::to_string(f->id));
            return S_OK;
        }
        ComPtr<Frame> picture = MakeFrame('u', f->bytes, f->id);
        // MakeFrame worked the duration out from the bytes; this copy keeps one set later through
        // SetDuration.
        picture->duration = f->duration;
        picture->stamp = f->stamp;
        picture->serial = f->serial;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(f->bytes.data());
        if (QETMedia::ParseCodedPicture(bytes, f->bytes.size()).type == 3) {
            out.push_back(picture);
            return S_OK;
        }
        if (held) out.push_back(held);
        held = picture;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPicture(IUnknown** picture) override {
        *picture = nullptr;
        if (out.empty()) return S_OK;
        *picture = static_cast<IMediaData*>(out.front().Detach());
        out.pop_front();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Drain() override {
        TheJournal().calls.push_back("drain");
        // Only moves the picture to the ready queue; GetPicture must still be called to fetch it.
        if (held) out.push_back(held);
        held = nullptr;
        return S_OK;
    }
};

template <class T, class I>
QETMedia::ComponentFactory FactoryOf(int Journal::*counter = nullptr) {
    return [counter](REFIID riid, void** ppv) -> HRESULT {
        // Counts each request, even one whose interface is then refused. The journal is looked up
        // at call time, so the count lands in the current test's journal.
        if (counter) ++(TheJournal().*counter);
        auto obj = ComPtr<T>::Attach(new T());
        // obj drops its own reference on return, so the object lives on through the one
        // QueryInterface added, or is destroyed if the interface was refused.
        return static_cast<I*>(obj.get())->QueryInterface(riid, ppv);
    };
}

}  // namespace

// Clears what an earlier test left behind. Two instances must not overlap: they would share this
// state, and the first to end would restore the real components for both.
FakeComponents::FakeComponents(ParserOptions options) {
    g_options = options;
    g_lastFormat = nullptr;
    TheJournal() = Journal{};
    QETMedia::SetComponentFactory(CLSID_MediaBuffer, FactoryOf<Buffer, IMediaData>());
    QETMedia::SetComponentFactory(CLSID_StreamParser, FactoryOf<Parser, IStreamParser>(&Journal::parsersMade));
    QETMedia::SetComponentFactory(CLSID_VideoDecoder, FactoryOf<Decoder, IVideoDecoder>(&Journal::decodersMade));
    QETMedia::SetComponentFactory(CLSID_VideoFormat, FactoryOf<Format, IVideoFormat>());
}

FakeComponents::~FakeComponents() {
    // The global reference would otherwise keep the last format alive after the test.
    g_lastFormat = nullptr;
    QETMedia::RestoreDefaultComponents();
}

ParserOptions& FakeComponents::Options() { return g_options; }

// Null until a parser meets an 'S' with giveFormat on; the shared reference keeps the format
// usable after its parser is gone.
ComPtr<Format> FakeComponents::LastFormat() const { return g_lastFormat; }

}  // namespace fakes
