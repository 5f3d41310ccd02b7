// Peak memory of an opening restored from a settings document of about
// 200 MB, through the public API as the tool does it, against a scan of the
// same file run alongside; and of the same document refused, for another
// file: at the bound of entries its size allows, and once every table is
// decoded (a file of exactly the size the entries need).
//
// The file is one 16x16 intra picture (ffmpeg's) repeated ENTRIES times: a
// stream whose own document is that large.  Each phase resets the process's
// resident high-water mark (/proc/self/clear_refs) and reports its rise over
// the resident size before it, in MiB and as a multiple of the document's
// bytes (its UTF-8 file, as `qetm2v index` writes it).
//
//   bench_SettingsImportMemory [ENTRIES]   (6000000 by default: 202 MB)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "QETm2vFile3.h"
#include "hostkit/BstrText.h"
#include "hostkit/ErrorDescription.h"
#include "hostkit/ReaderCreation.h"
#include "hostkit/ReaderParams.h"

namespace {

using Clock = std::chrono::steady_clock;

long StatusKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    return -1;
}

// A phase's resident rise: from the size at its start to its peak.
class PeakRise {
public:
    PeakRise() {
        std::ofstream("/proc/self/clear_refs") << "5";
        start_ = StatusKiB("VmRSS:");
        begun_ = Clock::now();
    }
    double MiB() const { return (StatusKiB("VmHWM:") - start_) / 1024.0; }
    double Ms() const { return std::chrono::duration<double, std::milli>(Clock::now() - begun_).count(); }

private:
    long start_ = 0;
    Clock::time_point begun_;
};

ComPtr<Im2vFile3> NewReader() {
    ComPtr<Im2vFile3> reader;
    if (FAILED(QETHostKit::CreateReader(&reader))) std::exit(2);
    QETHostKit::SetIntegerParam(reader.get(), qetparam::kScanPause.Wide(), 0);
    return reader;
}

void Open(Im2vFile3* reader, const std::string& file) {
    const ComBstr name = QETHostKit::MakeBstr(file);
    if (FAILED(reader->OpenFile(name.get()))) {
        std::fprintf(stderr, "%s: %s\n", file.c_str(), QETHostKit::TakeErrorDescription().c_str());
        std::exit(2);
    }
}

// What the tool does with --settings: the document read at its size, made
// the reader's string and let go of, handed over.
void SetDocument(Im2vFile3* reader, const std::string& path) {
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(std::filesystem::file_size(path)));
    std::ifstream(path, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const ComBstr text = QETHostKit::MakeBstr(bytes);
    std::string().swap(bytes);
    if (FAILED(QETHostKit::SetBstrParam(reader, qetparam::kSettingsXml.Wide(), text.get()))) std::exit(2);
}

LONG SourceOf(Im2vFile3* reader, std::string* refusal) {
    ComPtr<IQETm2vIndexInspect> inspect;
    reader->QueryInterface(IID_IQETm2vIndexInspect, inspect.put_void());
    LONG source = 0;
    inspect->get_IndexSource(&source);
    ComBstr why;
    inspect->get_SettingsRefusal(why.put());
    *refusal = QETHostKit::Utf8(why.get());
    return source;
}

void Report(const char* phase, const PeakRise& rise, double documentMiB) {
    std::printf("%-28s peak +%7.1f MiB = %4.2f x the document, %7.0f ms\n", phase, rise.MiB(), rise.MiB() / documentMiB,
                rise.Ms());
}

}  // namespace

int main(int argc, char** argv) {
    const long entries = argc > 1 ? std::atol(argv[1]) : 6000000;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qet-bench-settings-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string one = (dir / "one.m2v").string(), file = (dir / "long.m2v").string();
    const std::string other = (dir / "other.m2v").string(), document = (dir / "long.xml").string();
    const std::string encode =
        "ffmpeg -v error -y -f lavfi -i color=c=gray:size=16x16:rate=25 -frames:v 1 "
        "-c:v mpeg2video -g 1 -bf 0 -f mpeg2video '" +
        one + "'";
    if (std::system(encode.c_str()) != 0) return 2;
    std::ifstream in(one, std::ios::binary);
    const std::string unit((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    {
        std::ofstream out(file, std::ios::binary), small(other, std::ios::binary);
        for (long i = 0; i < entries; ++i) out << unit;
        for (int i = 0; i < 1000; ++i) small << unit;
    }

    // The reference: the scan of the file, whose document is then written.
    double documentMiB = 0;
    {
        auto reader = NewReader();
        const PeakRise scan;
        Open(reader.get(), file);
        const double scanMiB = scan.MiB(), scanMs = scan.Ms();
        std::string text;
        QETHostKit::GetTextParam(reader.get(), qetparam::kSettingsXml.Wide(), &text);
        std::ofstream(document, std::ios::binary) << text;
        documentMiB = text.size() / 1048576.0;
        std::printf("file %.1f MiB, %ld entries, document %.1f MiB\n", std::filesystem::file_size(file) / 1048576.0,
                    entries, documentMiB);
        std::printf("%-28s peak +%7.1f MiB = %4.2f x the document, %7.0f ms\n", "scan (reference)", scanMiB,
                    scanMiB / documentMiB, scanMs);
    }

    std::string refusal;
    {
        auto reader = NewReader();
        const PeakRise restore;
        SetDocument(reader.get(), document);
        Open(reader.get(), file);
        if (SourceOf(reader.get(), &refusal) != QET_INDEX_RESTORED) {
            std::fprintf(stderr, "not restored: %s\n", refusal.c_str());
            return 1;
        }
        Report("restore, end to end", restore, documentMiB);
    }
    {
        // Refused for another, small file: what the refusal costs on top of
        // the reader's own copy of the document.
        auto reader = NewReader();
        SetDocument(reader.get(), document);
        const PeakRise refused;
        Open(reader.get(), other);
        if (SourceOf(reader.get(), &refusal) == QET_INDEX_RESTORED) return 1;
        Report("refused for another file", refused, documentMiB);
        std::printf("  (%s)\n", refusal.c_str());
    }
    {
        // Refused for another file just large enough for the document's
        // entries: every table is decoded before the identity is compared.
        // The opening then scans that file, a fifteenth of the other's.
        const std::string medium = (dir / "medium.m2v").string();
        {
            std::ofstream out(medium, std::ios::binary);
            for (long i = 0; i <= entries * 4 / static_cast<long>(unit.size()) + 1; ++i) out << unit;
        }
        auto reader = NewReader();
        SetDocument(reader.get(), document);
        const PeakRise refused;
        Open(reader.get(), medium);
        if (SourceOf(reader.get(), &refusal) == QET_INDEX_RESTORED) return 1;
        Report("refused, tables decoded", refused, documentMiB);
        std::printf("  (%s)\n", refusal.c_str());
    }
    std::filesystem::remove_all(dir);
    return 0;
}
