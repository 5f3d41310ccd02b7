// A host of the reader library: create a reader through the class factory,
// watch the opening's progress, open a stream, seek, read decoded frames, and
// show the error message of a failed call.
//
//   host_example FILE.m2v
#include <cstdio>
#include <string>

#include "QETm2vFile3.h"

namespace {

// Receives ProcessVideoFile while OpenFile builds the index.  It lives on the
// stack for the whole opening and is unadvised before it goes.
class ProgressSink final : public StackComObject<Im2vFile3EventsSink> {
public:
    HRESULT STDMETHODCALLTYPE ProcessVideoFile(LONG, LONG percent, SHORT* cancel) override {
        std::printf("opening: %ld%%\n", static_cast<long>(percent));
        *cancel = 0;  // -1 would cancel the opening
        return S_OK;
    }
};

// File names are UTF-16 BSTRs; this example's are ASCII.
BSTR MakeBstr(const std::string& text) {
    std::u16string wide(text.begin(), text.end());
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

// The thread's error object, taken over and cleared by GetErrorInfo.
std::string LastErrorMessage() {
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK || !info) return "";
    BSTR description = nullptr;
    info->GetDescription(&description);
    std::string text;
    for (UINT i = 0; description && i < SysStringLen(description); ++i) text += static_cast<char>(description[i]);
    SysFreeString(description);
    info->Release();
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: host_example FILE.m2v\n");
        return 2;
    }

    ComPtr<IClassFactory> factory;
    ComPtr<Im2vFile3> reader;
    HRESULT hr = DllGetClassObject(CLSID_Cm2vFile3, IID_IClassFactory, factory.put_void());
    if (SUCCEEDED(hr)) hr = factory->CreateInstance(nullptr, IID_Im2vFile3, reader.put_void());
    if (FAILED(hr)) return 1;

    // Progress events come through a connection point.
    ProgressSink sink;
    ComPtr<IConnectionPointContainer> container;
    ComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
    reader->QueryInterface(IID_IConnectionPointContainer, container.put_void());
    container->FindConnectionPoint(DIID__Im2vFile3Events, point.put());
    point->Advise(&sink, &cookie);

    BSTR name = MakeBstr(argv[1]);
    hr = reader->OpenFile(name);
    SysFreeString(name);
    point->Unadvise(cookie);
    if (FAILED(hr)) {
        std::printf("OpenFile failed: 0x%08X %s\n", static_cast<unsigned>(hr), LastErrorMessage().c_str());
        return 1;
    }
    DOUBLE duration = 0;
    reader->get_videoDuration(&duration);
    std::printf("duration: %.3f ms\n", duration);

    // Exact seek (SeekMode 0): the next frame is the one showing at 1000 ms.
    reader->Seek(1000.0);
    for (int i = 0; i < 3; ++i) {
        DOUBLE now = 0;
        reader->get_videoCurrentTime(&now);
        ComPtr<IUnknown> video;
        reader->ReadVideo(video.put());
        if (!video) break;  // end of the stream
        ComPtr<IUncompressedVideoFrame> picture;
        video->QueryInterface(IID_IUncompressedVideoFrame, picture.put_void());
        LONG width = 0, height = 0;
        DOUBLE length = 0;
        picture->GetWidth(&width);
        picture->GetHeight(&height);
        picture->GetDuration(&length);
        std::printf("frame at %.3f ms: %ldx%ld, %.3f ms long\n", now, static_cast<long>(width),
                    static_cast<long>(height), length);
    }
    reader->CloseFile();

    // A failure: a result code and the error object's message.
    BSTR missing = MakeBstr("/no/such/file.m2v");
    hr = reader->OpenFile(missing);
    SysFreeString(missing);
    std::printf("OpenFile(/no/such/file.m2v): 0x%08X %s\n", static_cast<unsigned>(hr), LastErrorMessage().c_str());
    return 0;
}
