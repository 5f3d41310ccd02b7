// qetm2v info FILE [--json] [--progress]: opens FILE and reports its format,
// duration, time base, random-access entries, how the index was obtained and
// how long the opening took.
#include <cstdio>
#include <iostream>
#include <optional>
#include <utility>
#include <vector>

#include "hostkit/BstrText.h"
#include "hostkit/ContainerFacts.h"
#include "hostkit/FormatJson.h"
#include "hostkit/StreamFactsRead.h"
#include "tools/Cli.h"
#include "tools/IndexSource.h"
#include "tools/OpenCommandReader.h"
#include "tools/PulldownOption.h"
#include "tools/TimeLabel.h"
#include "tools/VideoFormatText.h"

namespace {

// Gathers what an opened reader can tell about a file into one plain struct, then prints it either
// as aligned text lines or as a JSON object. Run opens the reader, fills InfoFacts through the
// reader's interfaces, hands it to InfoLines or InfoJson, and closes the file last. Neither of
// those two touches the reader, so a new fact needs a field here, a read in Run, and an entry in
// both outputs. A fact that could not be had stays an empty optional, an empty string or -1, and
// each output turns that into its own wording or a JSON null.
struct InfoFacts {
    std::string file;
    // Empty when the format could not be read; the text output then says "unknown format".
    std::optional<QETHostKit::VideoFormatFacts> format;
    double durationMs = 0, timeBaseMs = 0, openMs = 0;
    long entryCount = 0;
    LONGLONG frameCount = -1;  // -1: the index has no picture numbers
    qetm2v::IndexSourceFacts index;
    std::string sharing;                                  // "shared", or "private: ..."
    std::string settingsRefusal;                          // why a settings document was refused
    std::string pulldownMode;                             // the reader's "Pulldown" parameter
    std::optional<QETHostKit::StreamFactsRead> pulldown;  // none when the index came without the facts
    // Having a value does not by itself mean a container: InfoLines also asks IsContainer(), while
    // InfoJson writes the object whenever there is a value.
    std::optional<QETHostKit::ContainerFacts> container;
};

// "90000 (1.000 s)"
std::string PtsText(long long pts) {
    char text[64];
    // Time stamps tick at 90 kHz, so dividing by 90000 gives seconds: 135000 prints as "135000
    // (1.500 s)". Even the longest long long with its seconds fits the 64 bytes.
    std::snprintf(text, sizeof text, "%lld (%.3f s)", pts, static_cast<double>(pts) / 90000.0);
    return text;
}

// Facts of the container; none for a bare stream.
void AddContainerLines(const QETHostKit::ContainerFacts& c, std::vector<std::pair<std::string, std::string>>& lines) {
    lines.emplace_back("container", c.Summary());
    const std::string others = c.OthersText();
    lines.emplace_back("streams", others.empty() ? "no other streams" : others);
    // Tests whether the count is present, not whether it is above zero, so a stream scanned
    // without errors still gets its line, reading "0 continuity errors".
    if (c.continuityErrors)
        lines.emplace_back("damage", std::to_string(*c.continuityErrors) + " continuity errors, " +
                                         std::to_string(*c.syncLosses) + " sync losses, " +
                                         std::to_string(*c.droppedPackets) + " packets dropped");
    // A first time stamp of 0 is a real value and prints as "0 (0.000 s)"; "none" appears only
    // when the optional is empty.
    lines.emplace_back("first pts", c.firstPts ? PtsText(*c.firstPts) : "none");
}

// The precision comes from the caller through "%.*f": Ms(1234.5678, 1) gives "1234.6 ms". A text
// longer than the buffer would be cut off, still terminated.
std::string Ms(double ms, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f ms", decimals, ms);
    return text;
}

// Label and value, in the order printed; a new fact is one more line here.
std::vector<std::pair<std::string, std::string>> InfoLines(const InfoFacts& f) {
    std::vector<std::pair<std::string, std::string>> lines;
    lines.emplace_back("file", f.file);
    if (f.container && f.container->IsContainer()) AddContainerLines(*f.container, lines);
    lines.emplace_back("video", f.format ? qetm2v::VideoFormatLine(*f.format) : "unknown format");
    lines.emplace_back("duration", qetm2v::FormatTimeLabel(f.durationMs) + " (" + Ms(f.durationMs, 3) + ")");
    lines.emplace_back("time base", Ms(f.timeBaseMs, 3));
    // The timeline mode is the reader's own setting, so it is printed even when the stream's
    // pulldown facts are unknown.
    lines.emplace_back("pulldown", (f.pulldown ? QETHostKit::PulldownText(*f.pulldown)
                                               : std::string("unknown (the index came without the stream's facts)")) +
                                       " (timeline: " + f.pulldownMode + ")");
    // Zero counts as a known number here; only a negative count means the index cannot tell.
    lines.emplace_back("frames",
                       f.frameCount >= 0 ? std::to_string(f.frameCount) : "unknown (the index has no picture numbers)");
    lines.emplace_back("entries", std::to_string(f.entryCount));
    lines.emplace_back("index", qetm2v::IndexSourceText(f.index));
    lines.emplace_back("sharing", f.sharing);
    // The line is left out when nothing was refused, whereas the JSON keeps its key and writes
    // null.
    if (!f.settingsRefusal.empty()) lines.emplace_back("settings", "refused: " + f.settingsRefusal);
    lines.emplace_back("opened in", Ms(f.openMs, 1));
    return lines;
}

// A default-constructed json is null, which keeps keys such as frame_count and pulldown present
// when their value is unknown. Both branches of each conditional are wrapped in json so that they
// have one common type. The key names are repeated by hand in the --json help in Declare; change
// both together.
nlohmann::json InfoJson(const InfoFacts& f) {
    nlohmann::json j = {
        {"file", f.file},
        {"duration_ms", f.durationMs},
        {"time_base_ms", f.timeBaseMs},
        {"entry_count", f.entryCount},
        {"frame_count", f.frameCount >= 0 ? nlohmann::json(f.frameCount) : nlohmann::json()},
        {"index_source", f.index.source},
        {"sharing", f.sharing},
        {"settings_refused", f.settingsRefusal.empty() ? nlohmann::json() : nlohmann::json(f.settingsRefusal)},
        {"open_ms", f.openMs},
        {"pulldown_mode", f.pulldownMode},
        {"pulldown", f.pulldown ? nlohmann::json({{"text", QETHostKit::PulldownText(*f.pulldown)},
                                                  {"pictures", f.pulldown->pictures},
                                                  {"repeat_first_field", f.pulldown->repeated},
                                                  {"top_field_first", f.pulldown->topFieldFirst},
                                                  {"progressive_frame", f.pulldown->progressiveFrame},
                                                  {"in_cadence", f.pulldown->inCadence},
                                                  {"film_share", f.pulldown->filmShare},
                                                  {"coded_frames", f.pulldown->codedFrames},
                                                  {"coded_fields", f.pulldown->codedFields}})
                                : nlohmann::json()},
        {"format", QETHostKit::VideoFormatJson(f.format)}};
    // These two keys are added only when there is something to say, so a reader of the output must
    // expect them to be absent rather than null.
    if (!f.index.reason.empty()) j["index_reason"] = f.index.reason;
    if (f.container) j["container"] = QETHostKit::ContainerJson(*f.container);
    return j;
}

// "shared", or "private: shared index unavailable (REASON)".
std::string SharingText(IQETm2vIndexInspect* inspect) {
    LONG state = QET_SHARE_SHARED, pid = 0, stalled = 0;
    // Only a successful call that reports the private state goes on to ask for a reason; every
    // other outcome yields "shared".
    if (FAILED(inspect->get_Sharing(&state, &pid, &stalled)) || state != QET_SHARE_PRIVATE) return "shared";
    ComBstr reason;
    inspect->get_SharingReason(reason.put());
    const std::string why = QETHostKit::Utf8(reason.get());
    // An empty reason drops the parentheses too, so the text never ends in "()".
    return "private: shared index unavailable" + (why.empty() ? std::string() : " (" + why + ")");
}

std::string SettingsRefusal(IQETm2vIndexInspect* inspect) {
    ComBstr reason;
    // A failed call gives the same empty string as no refusal, and both outputs treat that as
    // nothing refused.
    if (FAILED(inspect->get_SettingsRefusal(reason.put()))) return {};
    return QETHostKit::Utf8(reason.get());
}

int Run(const qetm2v::ReportArgs& args) {
    InfoFacts facts;
    facts.file = args.file;

    ComPtr<Im2vFile3> reader;
    qetm2v::OpeningReport opening;
    // The opening's exit code is passed on unchanged, and no facts are printed. The report filled
    // here supplies the opening time and what happened with the index cache.
    if (int code = qetm2v::OpenCommandReader(args.opening, facts.file, &reader, {}, &opening); code != qetcli::kExitOk)
        return code;
    facts.openMs = opening.openMs;

    ComPtr<IQETm2vIndexInspect> inspect;
    HRESULT hr = reader->QueryInterface(IID_IQETm2vIndexInspect, inspect.put_void());
    // This interface is required, because the time base, entry count, index source and sharing all
    // come from it. Picture access further down is optional and merely leaves the frame count
    // unknown.
    if (FAILED(hr)) return qetcli::ReportFailure(hr, facts.file + ": the reader has no index inspection");
    DOUBLE duration = 0, timeBase = 0;
    LONG entries = 0;
    // Each call stores its result in hr, and the || chain stops at the first failure, so the code
    // reported belongs to the call that failed.
    if (FAILED(hr = reader->get_videoDuration(&duration)) || FAILED(hr = inspect->get_TimeBase(&timeBase)) ||
        FAILED(hr = inspect->get_EntryCount(&entries)))
        return qetcli::ReportFailure(hr, facts.file + ": reading the index");
    facts.durationMs = duration;
    facts.timeBaseMs = timeBase;
    facts.entryCount = entries;
    facts.index = qetm2v::ReadIndexSource(inspect.get());
    // Must follow ReadIndexSource, whose result would otherwise overwrite the reason. InfoJson
    // then writes it as index_reason.
    if (opening.fromCache) facts.index.reason = "cache";
    facts.format = QETHostKit::ReadStreamFormat(reader.get(), facts.file);
    facts.sharing = SharingText(inspect.get());
    facts.settingsRefusal = SettingsRefusal(inspect.get());
    // Appended after the reader's own text has been read. The suffix alone makes the string
    // non-empty, so a refused cache document is shown even if the reader gave no reason.
    if (opening.cacheRefused) facts.settingsRefusal += " (the cached document; replaced)";
    ComPtr<IQETm2vPictureAccess> pictures;
    // Without this interface frameCount keeps its initial -1, which prints as unknown in the text
    // and null in the JSON.
    if (SUCCEEDED(reader->QueryInterface(IID_IQETm2vPictureAccess, pictures.put_void())) && pictures)
        pictures->get_PictureCount(&facts.frameCount);
    facts.pulldownMode = qetm2v::ReaderPulldown(reader.get());
    facts.container = QETHostKit::ReadContainerFacts(reader.get());
    // Counted by the scan that built the index: the file is not read again.
    facts.pulldown = QETHostKit::ReadStreamFacts(reader.get());

    if (args.json) {
        qetcli::PrintJson(InfoJson(facts));
    } else {
        // Pads so that values line up: "file" plus its colon gets 7 spaces and "time base" gets 2,
        // both putting the value in column 13. A label of 11 characters or more would get a single
        // space and break the alignment, but still stay separated.
        for (const auto& [label, value] : InfoLines(facts))
            std::cout << label << ":" << std::string(label.size() < 11 ? 11 - label.size() : 1, ' ') << value << "\n";
        std::cout.flush();
    }
    reader->CloseFile();
    return qetcli::kExitOk;
}

// Fills in the same ReportArgs that Run later reads, so an option declared here reaches Run
// through that struct.
void Declare(qetcli::CommandLine& line, qetm2v::ReportArgs* args) {
    line.Describe(
        "Opens FILE (scanning it when no reader of this user holds its index) and\n"
        "prints the video format (codec, profile@level, chroma, size, sample and\n"
        "display aspect, frame rate as a decimal and as the exact fraction,\n"
        "interlaced or progressive with the first picture's field order, the\n"
        "sequence header's maximum bit rate, and the file's average bit rate: its\n"
        "size over its duration, a container's other streams included; in a\n"
        "container the order most pictures show, no maximum), the duration, the\n"
        "time base (presentation time of the first random-access entry), the number\n"
        "of random-access entries, the pulldown the stream's flags make (\"3:2 soft\n"
        "telecine, 99.6 % film\": the share of pictures whose repeat_first_field\n"
        "alternates in display order; or \"none\"; counted by the scan that built\n"
        "the index, \"unknown\" for an index restored from an older document) and\n"
        "the pulldown mode the timeline follows (what auto became), the number of\n"
        "frames (pictures sequential reading delivers), how the index was obtained\n"
        "(scanned, attached to another reader's, restored; \"restored (cache)\" from\n"
        "the index cache), whether it is shared (or why not), why a settings\n"
        "document was refused, and how long the opening took.  For a container it\n"
        "first says which, the video stream read, the other streams, what the scan\n"
        "met (continuity errors, sync losses, packets dropped) and the first time\n"
        "stamp of the video (90 kHz).\n");
    // This text spells out the object InfoJson builds, nested keys included, and nothing checks
    // one against the other.
    qetm2v::DeclareReport(
        line, args,
        "print {\"file\", \"duration_ms\", \"time_base_ms\", \"entry_count\", \"frame_count\", "
        "\"index_source\", \"sharing\", \"settings_refused\", \"open_ms\", \"pulldown_mode\", \"pulldown\": "
        "{\"text\", \"pictures\", \"repeat_first_field\", \"top_field_first\", \"progressive_frame\", "
        "\"in_cadence\", \"film_share\", \"coded_frames\", \"coded_fields\"} (null when unknown), "
        "\"format\": {\"codec\", "
        "\"profile\", \"level\", \"width\", \"height\", \"display_aspect\", \"sample_aspect\", "
        "\"frame_rate\", \"frame_rate_num\", \"frame_rate_den\", \"frame_rate_exact\": {\"num\", \"den\"}, "
        "\"chroma\", \"interlaced\", \"field_order\" (progressive, tff, bff), \"bitrate\" (= "
        "\"file_bitrate\": bits/s of the file over its duration), \"max_bitrate\" (the sequence header's)}, "
        "\"container\": {\"kind\", \"name\", \"stream\", \"streams\": [{\"id\", \"codec\", "
        "\"stream_type\"}], \"continuity_errors\", \"sync_losses\", \"dropped_packets\", \"first_pts\"}} as "
        "one JSON object; \"index_reason\": \"cache\" beside an index from the index cache");
}

// Constructed during static initialisation, which is how the command gets registered without
// anything else in this file naming it. Declare and Run must agree on the argument type, here
// ReportArgs.
const qetcli::CommandRegistrar registrar(
    qetcli::MakeCommand("info", "open FILE and report its format, duration, index and opening time", Declare, Run));

}  // namespace
