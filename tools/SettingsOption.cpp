#include "tools/SettingsOption.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "hostkit/BstrText.h"
#include "hostkit/ReaderParams.h"
#include "tools/Cli.h"

namespace qetm2v {

namespace {

// Far above any document the reader accepts; keeps a wrong path (a device,
// a huge file) from eating memory.
constexpr std::streamsize kMaxDocumentBytes = std::streamsize(1) << 30;

}  // namespace

void DeclareSettingsOption(qetcli::CommandLine& line, std::optional<std::string>* document) {
    line.Text("--settings", "DOC", document,
              "restore the index from the settings document DOC (see qetm2v index) instead of scanning; a document "
              "the reader rejects only means a scan");
}

int ApplySettingsOption(Im2vFile3* reader, const std::optional<std::string>& document) {
    if (!document) return qetcli::kExitOk;
    const std::string& path = *document;
    const auto cannotRead = [&path](const std::string& why) {
        return qetcli::UsageError(path + ": cannot read the settings document" + (why.empty() ? "" : " (" + why + ")"));
    };
    // An empty document is the reader's to refuse; a document may come
    // through a pipe (--settings <(...)).
    if (const std::string why = qetcli::PathProblem(path);
        !why.empty() && why != "empty file" && why != "not a regular file")
        return cannotRead(why);
    std::ifstream in(path, std::ios::binary);
    if (!in) return cannotRead(std::strerror(errno));
    // Read at its size (no growing copies), turned into the reader's string
    // and let go of before the reader takes its own copy: at no time are
    // more than two copies of a large document alive.
    std::error_code sizeError;
    const std::uintmax_t size = std::filesystem::file_size(path, sizeError);
    if (!sizeError && size > static_cast<std::uintmax_t>(kMaxDocumentBytes))
        return qetcli::UsageError(path + " is too large for a settings document");
    std::string bytes;
    char chunk[65536];
    bytes.reserve(sizeError ? 0 : static_cast<std::size_t>(size));
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
        if (static_cast<std::streamsize>(bytes.size()) > kMaxDocumentBytes)
            return qetcli::UsageError(path + " is too large for a settings document");
    }
    if (in.bad()) return cannotRead(std::strerror(errno));
    const ComBstr text = QETHostKit::MakeBstr(bytes);
    std::string().swap(bytes);

    const HRESULT hr =
        text.get() ? QETHostKit::SetBstrParam(reader, qetparam::kSettingsXml.Wide(), text.get()) : E_OUTOFMEMORY;
    if (hr == E_OUTOFMEMORY) return qetcli::UsageError("out of memory reading " + path);
    return FAILED(hr) ? qetcli::ReportFailure(hr, path + ": the settings document was refused") : qetcli::kExitOk;
}

}  // namespace qetm2v
