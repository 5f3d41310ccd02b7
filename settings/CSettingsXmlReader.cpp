#include "settings/CSettingsXmlReader.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

#include "settings/ClassicNumber.h"
#include "settings/MarkupLimits.h"

namespace NM2VSettings {

namespace {

inline bool IsXmlSpace(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Only an element can hold the section, so a first node of any other kind
// (declaration "<?", comment, document type or CDATA "<!") refuses the
// document without parsing it, as does text that cannot open an element.
bool StartsWithElement(std::string_view text) noexcept {
    std::size_t i = 0;
    while (i < text.size() && IsXmlSpace(text[i])) ++i;
    if (i + 1 >= text.size() || text[i] != '<') return false;
    const auto c = static_cast<unsigned char>(text[i + 1]);
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}

void InitParserOnce() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// Inside a long CDATA section the push parser passes on only a few hundred
// bytes per call and keeps the rest: without more calls it would end up
// holding the whole table text.  Calls without new input until what is left
// is small (or the parser stops moving) keep its buffer to about one slice;
// each call looks for the section's end in what is left, so slices are kept
// small too.
void DrainPushedInput(xmlParserCtxtPtr ctxt, const bool& failed) {
    constexpr std::ptrdiff_t kLeft = 1024;
    while (!failed && ctxt->input && ctxt->input->end - ctxt->input->cur > kLeft) {
        const xmlChar* before = ctxt->input->cur;
        const xmlChar* base = ctxt->input->base;
        xmlParseChunk(ctxt, nullptr, 0, 0);
        if (!ctxt->input || (ctxt->input->cur == before && ctxt->input->base == base)) break;
    }
}

struct ParserContextDeleter {
    void operator()(xmlParserCtxtPtr ctxt) const noexcept {
        if (ctxt->myDoc) xmlFreeDoc(ctxt->myDoc);
        ctxt->myDoc = nullptr;
        xmlFreeParserCtxt(ctxt);
    }
};

inline bool Is(const xmlChar* name, std::string_view expected) noexcept {
    return std::string_view(reinterpret_cast<const char*>(name)) == expected;
}

}  // namespace

// The parser's callbacks, with the reader they fill.
struct ParseState {
    CSettingsXmlReader* reader;
    xmlParserCtxtPtr ctxt = nullptr;
    bool failed = false;
    std::size_t depth = 0;                         // open elements, the root at 1
    bool inSection = false;                        // inside the section (depth 2)
    bool sectionDone = false;                      // the section has closed
    CSettingsXmlReader::Field* capture = nullptr;  // field whose text is being read (depth 3)

    void Fail() {
        failed = true;
        xmlStopParser(ctxt);
    }

    static ParseState& Of(void* ctx) { return *static_cast<ParseState*>(ctx); }

    static void StartElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri, int,
                             const xmlChar**, int, int, const xmlChar**) {
        ParseState& s = Of(ctx);
        if (s.failed) return;
        if (++s.depth > kMaxElementDepth) {
            s.Fail();
            return;
        }
        const bool plain = prefix == nullptr && uri == nullptr;
        if (s.depth == 2 && !s.inSection && !s.sectionDone && plain && Is(localname, s.reader->section_)) {
            s.inSection = true;
            s.reader->sectionFound_ = true;
        } else if (s.depth == 3 && s.inSection && !s.capture && plain) {
            for (auto& field : s.reader->fields_) {
                if (!field.found && Is(localname, field.name)) {
                    field.found = true;
                    s.capture = &field;
                    break;
                }
            }
        }
    }

    static void EndElement(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
        ParseState& s = Of(ctx);
        if (s.failed || s.depth == 0) return;
        if (s.depth == 3) s.capture = nullptr;
        if (s.depth == 2 && s.inSection) {
            s.inSection = false;
            s.sectionDone = true;
        }
        --s.depth;
    }

    static void Text(void* ctx, const xmlChar* text, int length) {
        ParseState& s = Of(ctx);
        if (s.failed || !s.capture || length <= 0) return;
        try {
            const std::string_view piece(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
            if (s.capture->sink) {
                if (!s.capture->sink(piece)) s.Fail();
                return;
            }
            s.capture->text.append(piece);
        } catch (const std::bad_alloc&) {
            s.Fail();
        }
    }

    // Any error ends the parse: the document then does not count as well formed.
    static void Error(void* ctx, const xmlError* error) {
        if (error && error->level == XML_ERR_WARNING) return;
        ParseState& s = Of(ctx);
        if (!s.failed) s.Fail();
    }
};

namespace {

// xmlStructuredErrorFunc takes a const pointer from libxml2 2.12 on.
template <class F>
struct ErrorHook;
template <class E>
struct ErrorHook<void (*)(void*, E*)> {
    static void Call(void* ctx, E* error) { ParseState::Error(ctx, error); }
};

}  // namespace

CSettingsXmlReader::CSettingsXmlReader(std::string section, std::vector<std::string> fieldNames)
    : section_(std::move(section)) {
    fields_.reserve(fieldNames.size());
    for (auto& name : fieldNames) fields_.push_back(Field{std::move(name), false, {}, {}});
}

void CSettingsXmlReader::StreamField(std::string_view name, std::function<bool(std::string_view)> sink) {
    for (auto& field : fields_)
        if (field.name == name) field.sink = std::move(sink);
}

void CSettingsXmlReader::Reset() {
    loaded_ = sectionFound_ = entered_ = false;
    for (auto& field : fields_) {
        field.found = false;
        std::string().swap(field.text);
    }
}

bool CSettingsXmlReader::LoadText(std::string_view text) {
    Reset();
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
    if (text.empty() || text.size() > kMaxDocumentBytes || !StartsWithElement(text)) return false;
    if (!WithinMarkupLimits(text)) return false;

    InitParserOnce();
    // Only these callbacks: no tree, no entity or DTD handling.
    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = &ParseState::StartElement;
    sax.endElementNs = &ParseState::EndElement;
    sax.characters = &ParseState::Text;
    sax.ignorableWhitespace = &ParseState::Text;
    sax.cdataBlock = &ParseState::Text;
    sax.serror = &ErrorHook<xmlStructuredErrorFunc>::Call;
    ParseState state{this, nullptr};
    // Fed slice by slice: the parser never holds the document whole.
    std::unique_ptr<xmlParserCtxt, ParserContextDeleter> ctxt(
        xmlCreatePushParserCtxt(&sax, &state, nullptr, 0, nullptr));
    if (!ctxt) return false;
    state.ctxt = ctxt.get();
    ctxt->userData = &state;
    // Large tables exceed the parser's default 10 MB text limit; the size,
    // depth and markup limits above stand in for its other guards.
    xmlCtxtUseOptions(ctxt.get(), XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE);
    xmlSwitchEncoding(ctxt.get(), XML_CHAR_ENCODING_UTF8);

    // Errors reach the error hook; warnings are no reason to stop.  Small
    // slices keep each of the parser's lookups short (see DrainPushedInput).
    constexpr std::size_t kSlice = 2048;
    for (std::size_t from = 0; from < text.size() && !state.failed; from += kSlice) {
        xmlParseChunk(ctxt.get(), text.data() + from, static_cast<int>(std::min(kSlice, text.size() - from)), 0);
        DrainPushedInput(ctxt.get(), state.failed);
    }
    if (!state.failed) xmlParseChunk(ctxt.get(), nullptr, 0, 1);
    const bool wellFormed = !state.failed && ctxt->wellFormed && ctxt->nsWellFormed && state.depth == 0;
    ctxt.reset();
    if (!wellFormed) {
        Reset();
        return false;
    }
    loaded_ = true;
    return true;
}

bool CSettingsXmlReader::EnterChild(std::string_view name) {
    entered_ = loaded_ && sectionFound_ && name == section_;
    return entered_;
}

std::string_view CSettingsXmlReader::ReadChildText(std::string_view name, std::string_view defaultText) const {
    if (!entered_ || name.empty()) return defaultText;
    for (const auto& field : fields_) {
        if (field.name == name) return field.found && !field.sink ? std::string_view(field.text) : defaultText;
    }
    return defaultText;
}

bool CSettingsXmlReader::HasChild(std::string_view name) const {
    if (!entered_) return false;
    for (const auto& field : fields_)
        if (field.name == name) return field.found;
    return false;
}

double CSettingsXmlReader::ParseNumber(std::string_view text) { return ScanNumber(text); }

}  // namespace NM2VSettings
