// Opens one file with a reader object, for the multi-process open tests.
//
//   indexer_open ROOT FILE PIECE_SIZE
//
// ROOT is the shared-memory root standing for the user's scope, PIECE_SIZE the
// scan's piece size.  Prints one line per progress event ("event P"), then
// "open HR SOURCE DURATION ENTRIES DIGEST" once OpenFile returns, and keeps the
// reader (and so its published index) until its stdin closes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "QETm2vFile3/ComObject.h"
#include "QETm2vFile3/ComPtr.h"
#include "indexer/CIndexer.h"
#include "platform/File.h"
#include "platform/UserScope.h"
#include "reader/Cm2vFile3.h"

namespace {

struct PrintingSink final : StackComObject<Im2vFile3EventsSink> {
    HRESULT STDMETHODCALLTYPE ProcessVideoFile(LONG, LONG percent, SHORT*) override {
        std::printf("event %d\n", static_cast<int>(percent));
        std::fflush(stdout);
        return S_OK;
    }
};

// FNV-1a over every entry and seek slot, so that two processes can compare
// their indexes in one line.
std::uint64_t IndexDigest(IQETm2vIndexInspect* inspect) {
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) h = (h ^ static_cast<const unsigned char*>(p)[i]) * 1099511628211ull;
    };
    LONG count = 0;
    inspect->get_EntryCount(&count);
    for (LONG i = 0; i < count; ++i) {
        LONGLONG offset = 0;
        DOUBLE pts = 0;
        inspect->GetEntry(i, &offset, &pts);
        mix(&offset, sizeof offset);
        mix(&pts, sizeof pts);
    }
    LONG slots = 0;
    inspect->get_SeekTableLength(&slots);
    for (LONG i = 0; i < slots; ++i) {
        LONGLONG entry = 0;
        inspect->GetSeekTableEntry(i, &entry);
        mix(&entry, sizeof entry);
    }
    return h;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: indexer_open ROOT FILE PIECE_SIZE\n");
        return 2;
    }
    QETPlatform::UserScope::SetRootForTesting(argv[1]);
    NM2VIndexer::SetDefaultScanPieceSize(static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10)));

    ComPtr<Im2vFile3> reader;
    if (QETReader::Cm2vFile3::CreateInstance(nullptr, IID_Im2vFile3, reader.put_void()) != S_OK) return 3;
    ComPtr<IConnectionPointContainer> container;
    ComPtr<IConnectionPoint> point;
    PrintingSink sink;
    DWORD cookie = 0;
    if (reader.As(IID_IConnectionPointContainer, &container) != S_OK ||
        container->FindConnectionPoint(DIID__Im2vFile3Events, point.put()) != S_OK ||
        point->Advise(&sink, &cookie) != S_OK)
        return 3;

    const std::u16string name = QETPlatform::Utf8ToUtf16(argv[2]);
    BSTR file = SysAllocStringLen(name.data(), static_cast<UINT>(name.size()));
    const HRESULT hr = reader->OpenFile(file);
    SysFreeString(file);

    ComPtr<IQETm2vIndexInspect> inspect;
    reader.As(IID_IQETm2vIndexInspect, &inspect);
    LONG source = 0, entries = 0;
    DOUBLE duration = 0;
    inspect->get_IndexSource(&source);
    inspect->get_EntryCount(&entries);
    reader->get_videoDuration(&duration);
    std::printf("open 0x%08x %d %.17g %d %016llx\n", static_cast<unsigned>(hr), static_cast<int>(source), duration,
                static_cast<int>(entries), static_cast<unsigned long long>(IndexDigest(inspect.get())));
    std::fflush(stdout);

    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
    }
    point->Unadvise(cookie);
    return 0;
}
