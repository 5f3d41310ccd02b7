// Peak memory of importing a settings document of about 200 MB (UTF-16), as a
// multiple of the bytes of the tables it decodes to, and of the document; and
// the import's time against decoding the same three tables' Base64 texts on
// their own (DecodeTable), measured in the same run.
// The peak is the rise of the process's resident high-water mark (VmHWM, reset
// through /proc/self/clear_refs) over its resident size before the import.
//
//   bench_SettingsImportMemory [DOCUMENT_MB]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "settings/SettingsExport.h"
#include "settings/SettingsImport.h"
#include "settings/TableText.h"

namespace {

using namespace NM2VIndexer;

long StatusKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    return -1;
}

bool ResetPeak() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
    const double documentMb = argc > 1 ? std::atof(argv[1]) : 200.0;
    // Base64 with line breaks makes about 1.37 characters (2.74 bytes) of a
    // UTF-16 document per table byte; two 8-byte tables per entry, plus seek.
    const auto entries = static_cast<std::uint32_t>(documentMb * 1e6 / 2.0 / 1.368 / 8.0 / 2.06);
    double duration = 0;
    std::u16string document;
    std::size_t tableBytes = 0;
    double plainDecodeMs = 0;
    {
        SeekTable seek;
        PtsTable pts;
        OffsetTable offsets;
        std::int64_t offset = 0;
        for (std::uint32_t i = 0; i < entries; ++i) {
            offset += 20000 + (i * 7919) % 60000;
            offsets.Append(offset);
            pts.Append(80.0 + 40.0 * i);
        }
        duration = 40.0 * entries;
        for (std::uint32_t j = 0; j <= static_cast<std::uint32_t>(duration / 500.0); ++j)
            seek.Append(static_cast<std::int64_t>(j * 500.0 / 40.0));
        tableBytes = 8ull * (seek.Length() + pts.Length() + offsets.Length());
        if (!NM2VSettings::ExportSettings(document, u"/bench/long.m2v", duration, seek, pts, offsets, 80.0)) return 1;
        const auto seekText = NM2VSettings::EncodeTable(seek);
        const auto ptsText = NM2VSettings::EncodeTable(pts);
        const auto offsetText = NM2VSettings::EncodeTable(offsets);
        SeekTable s2;
        PtsTable p2;
        OffsetTable o2;
        const auto start = std::chrono::steady_clock::now();
        if (!NM2VSettings::DecodeTable(*seekText, s2) || !NM2VSettings::DecodeTable(*ptsText, p2) ||
            !NM2VSettings::DecodeTable(*offsetText, o2))
            return 1;
        plainDecodeMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    double gotDuration = 0, timeBase = 0;
    SeekTable seek;
    PtsTable pts;
    OffsetTable offsets;
    if (!ResetPeak()) {
        std::fprintf(stderr, "cannot reset the peak (no /proc/self/clear_refs)\n");
        return 1;
    }
    const long before = StatusKiB("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    const bool ok = NM2VSettings::ImportSettings(document, timeBase, {gotDuration, seek, pts, offsets});
    const double importMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const long peak = StatusKiB("VmHWM:");
    if (!ok || pts.Length() != entries) {
        std::fprintf(stderr, "import failed\n");
        return 1;
    }
    const double rise = (peak - before) / 1024.0;
    const double tables = tableBytes / 1048576.0;
    const double doc = document.size() * 2.0 / 1048576.0;
    std::printf("document %.1f MiB, decoded tables %.1f MiB, import peak %.1f MiB above the document\n", doc, tables,
                rise);
    std::printf("peak / table bytes = %.2f, peak / document bytes = %.2f\n", rise / tables, rise / doc);
    std::printf("import %.0f ms, plain decode of the three table texts %.0f ms, ratio %.2f\n", importMs, plainDecodeMs,
                importMs / plainDecodeMs);
    return 0;
}
