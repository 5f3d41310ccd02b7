/*
 * Builds a command's help text from its CLI11 options. make_help collects the shown options, wraps
 * the items of UsageItems into the usage line, then adds the description, the option rows and the
 * footer. Rows splits an option's help into paragraphs, and Row places a head beside or above its
 * text; both leave the line breaking to Wrapped. No state is kept between calls, and widths are
 * counted in bytes, so multi-byte characters make a line wrap early.
 */
#include "tools/HelpLayout.h"

#include <CLI/CLI.hpp>

namespace qetcli {

namespace {

constexpr std::size_t kWidth = 80;
constexpr std::size_t kHeadWidth = 15;  // "--start-frame N"
// 19: a margin of two, the head, and at least two spaces before the text.
constexpr std::size_t kTextColumn = 2 + kHeadWidth + 2;

// CLI11 hides an option whose group is empty.
bool Shown(const CLI::Option* option) { return !option->get_group().empty(); }

// prefix (the line so far, up to the text's column), then the words of text
// on lines that start with indent spaces, none longer than kWidth where the
// words allow.
std::string Wrapped(const std::string& prefix, const std::string& text, std::size_t indent) {
    std::string out = prefix;
    const std::size_t lineStart = prefix.rfind('\n');
    std::size_t column = lineStart == std::string::npos ? prefix.size() : prefix.size() - lineStart - 1;
    bool lineEmpty = true;
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        // The lineEmpty test lets a word too long for the line stand there and run past kWidth,
        // instead of leaving an empty line before it.
        if (!lineEmpty && column + 1 + word.size() > kWidth) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        lineEmpty = false;
    }
    // No words came, so the padding goes. For an all-space prefix npos + 1 is 0: everything is
    // erased and a blank line remains.
    if (lineEmpty) out.erase(out.find_last_not_of(' ') + 1);
    return out + "\n";
}

std::string Row(const std::string& head, const std::string& text) {
    const std::string line = "  " + head;
    const std::string indent(kTextColumn, ' ');
    // A head of 15 characters gives 2 + 15 + 2 = 19 and still fits; one of 16 gets its own line
    // with the text below.
    if (line.size() + 2 > kTextColumn) return Wrapped(line + "\n" + indent, text, kTextColumn);
    return Wrapped(line + std::string(kTextColumn - line.size(), ' '), text, kTextColumn);
}

// The option's rows: its own with the help's first paragraph, and one for
// each "VALUE\tTEXT" paragraph; other paragraphs go on under the row before.
std::string Rows(const CLI::Option* option) {
    std::string out;
    std::istringstream paragraphs(option->get_description());
    bool first = true;
    for (std::string paragraph; std::getline(paragraphs, paragraph); first = false) {
        if (const auto tab = paragraph.find('\t'); tab != std::string::npos)
            out += Row(option->get_name() + " " + paragraph.substr(0, tab), paragraph.substr(tab + 1));
        else if (first)
            out += Row(OptionHead(option), paragraph);
        else
            out += Wrapped(std::string(kTextColumn, ' '), paragraph, kTextColumn);
    }
    // An empty description yields no paragraph, so first is still true and the head stands alone.
    return first ? Row(OptionHead(option), "") : out;
}

// "FILE -o SHEET.png [--start MS | --start-frame N] [--json]": the needed
// ones bare, an option and the next one it excludes in one bracket.
std::vector<std::string> UsageItems(const std::vector<const CLI::Option*>& options) {
    std::vector<std::string> items;
    for (std::size_t i = 0; i < options.size(); ++i) {
        const CLI::Option* option = options[i];
        if (option->get_positional()) {
            items.push_back(option->get_name());
        } else if (option->get_required()) {
            items.push_back(OptionHead(option));
        } else if (i + 1 < options.size() && option->get_excludes().count(const_cast<CLI::Option*>(options[i + 1]))) {
            items.push_back("[" + OptionHead(option) + " | " + OptionHead(options[i + 1]) + "]");
            // The partner is already written. Only neighbours pair up, so the order of the options
            // decides what shares a bracket.
            ++i;
        } else {
            items.push_back("[" + OptionHead(option) + "]");
        }
    }
    return items;
}

class Layout : public CLI::FormatterBase {
public:
    std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const override {
        std::vector<const CLI::Option*> options;
        for (const CLI::Option* option : app->get_options())
            if (Shown(option)) options.push_back(option);
        const std::string start = "usage: qetm2v " + app->get_name();
        std::string usage = start;
        std::size_t column = usage.size();
        for (const std::string& item : UsageItems(options)) {
            // The second test keeps the first item beside the command's name however long it is.
            if (column + 1 + item.size() > kWidth && column > start.size()) {
                usage += "\n" + std::string(start.size(), ' ');
                column = start.size();
            }
            usage += " " + item;
            column += 1 + item.size();
        }
        std::string out = usage + "\n";
        // Added as it stands: unless it ends in a newline, no blank line parts it from the rows.
        if (!app->get_description().empty()) out += "\n" + app->get_description();
        std::string rows;
        for (const CLI::Option* option : options)
            if (!option->get_positional()) rows += Rows(option);
        if (!rows.empty()) out += "\n" + rows;
        if (!app->get_footer().empty()) out += "\n" + app->get_footer();
        return out;
    }
};

}  // namespace

std::shared_ptr<CLI::FormatterBase> HelpLayout() { return std::make_shared<Layout>(); }

bool IsFlag(const CLI::Option* option) { return option->get_expected_max() == 0; }

std::string OptionHead(const CLI::Option* option) {
    return option->get_name() + (IsFlag(option) ? "" : " " + option->get_type_name());
}

}  // namespace qetcli
