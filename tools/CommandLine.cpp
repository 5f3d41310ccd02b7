/*
 * Wraps a CLI11 parser so that a command declares its options once and gets parsing, help and
 * one-line errors from it. The declaring calls register options whose callbacks write straight
 * into the command's own fields, so those must outlive Parse. CLI11 is told to let unknown options
 * and any number of FILEs through. Parse then passes the outcome, good or bad, to FailureLine,
 * which picks the single message to show.
 */
#include "tools/CommandLine.h"

#include <CLI/CLI.hpp>

#include "tools/Cli.h"
#include "tools/HelpLayout.h"

namespace qetcli {

namespace {

// A value its rule refused, thrown from the option's callback out of the parse.
class RefusedValue : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace

CommandLine::CommandLine(const std::string& command) : command_(command), app_(std::make_unique<CLI::App>()) {
    app_->name(command);
    // Help is the tool's to print (before any parse), and unknown options are
    // ours to name.
    app_->set_help_flag();
    // Unknown options then end up in remaining(), where ExtrasLine finds them, and do not throw
    // during the parse.
    app_->allow_extras();
    app_->formatter(HelpLayout());
    // Only a default: exitStatus_ is keyed by code, so a later call with the same code replaces
    // the meaning.
    ExitStatus(kExitError, "error");
}

// Defined here because the header only forward-declares CLI::App, and unique_ptr needs the
// complete type to delete it.
CommandLine::~CommandLine() = default;

void CommandLine::Describe(std::string text) { app_->description(std::move(text)); }

void CommandLine::Note(const std::string& text) {
    notes_ += text;
    SetFooter();
}

void CommandLine::ExitStatus(int code, const std::string& meaning) {
    exitStatus_[code] = meaning;
    SetFooter();
}

// Rebuilds the footer from all notes and codes on each call, so Note and ExitStatus may come in
// any order. The map sorts by code: 2 "error" set first and 0 "ok" later still give "exit status:
// 0 ok, 2 error".
void CommandLine::SetFooter() {
    std::string codes;
    for (const auto& [code, meaning] : exitStatus_)
        codes += (codes.empty() ? "" : ", ") + std::to_string(code) + " " + meaning;
    app_->footer(notes_ + "exit status: " + codes + "\n");
}

void CommandLine::File(std::string* file) {
    file_ = file;
    // Bound to a vector so that two or more FILEs parse and can be counted, which lets FailureLine
    // word the error.
    files_ = app_->add_option("FILE", fileValues_);
}

// Still declares the positional, so that a stray argument is reported as an unwanted FILE and not
// as an unknown option. The empty group name hides it from the help.
void CommandLine::NoFile() { files_ = app_->add_option("FILE", fileValues_)->group(""); }

OptionRef CommandLine::Flag(const std::string& name, bool* given, const std::string& help) {
    // Makes CLI11 reject --name=value for a flag with an ArgumentMismatch, which FailureLine turns
    // into "takes no value".
    return app_->add_flag(name, *given, help)->disable_flag_override();
}

OptionRef CommandLine::Text(const std::string& name, const std::string& valueName, std::optional<std::string>* target,
                            const std::string& help) {
    return AddValue(name, valueName, help, [target](const std::string& given) {
        *target = given;
        return std::string();
    });
}

OptionRef CommandLine::AddValue(const std::string& name, const std::string& valueName, const std::string& help,
                                std::function<std::string(const std::string&)> set) {
    const auto take = [set = std::move(set)](const std::string& given) {
        // The exception leaves app_->parse and reaches Parse as a std::exception; its text is the
        // finished error line that FailureLine returns last.
        if (std::string refused = set(given); !refused.empty()) throw RefusedValue(refused);
    };
    return app_->add_option_function<std::string>(name, take, help)
        ->type_name(valueName)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

void CommandLine::Exclusive(OptionRef a, OptionRef b) {
    a->excludes(b);
    b->excludes(a);
    // CLI11 enforces the exclusion, but the pair is kept as well so that FailureLine can name both
    // options.
    exclusive_.emplace_back(a, b);
}

void CommandLine::Required(OptionRef option) {
    option->required();
    required_.push_back(option);
}

std::string CommandLine::Substituted(std::string text, const std::string& mark, const std::string& by) {
    // The search resumes behind the inserted text, so a replacement that contains the mark itself
    // cannot loop forever.
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + by.size()))
        text.replace(at, mark.size(), by);
    return text;
}

std::string CommandLine::ExtrasLine() const {
    for (const std::string& extra : app_->remaining())
        if (extra != "--") return "unknown option " + extra;
    return {};
}

// The first of what is wrong, in the order a reader of the command line
// meets it: its form (unknown options, missing values), FILE, the values,
// then how they go together.
std::string CommandLine::FailureLine(const std::vector<std::string>& args, std::size_t unread,
                                     const std::exception* error) {
    if (std::string extras = ExtrasLine(); !extras.empty()) return extras;
    if (dynamic_cast<const CLI::ArgumentMismatch*>(error) && unread < args.size()) {
        // The argument the parse stopped at: an option at the end without its
        // value, or a flag given one.
        const std::string& at = args[args.size() - unread - 1];
        const std::string name = at.substr(0, at.find('='));
        const CLI::Option* option = app_->get_option_no_throw(name);
        if (option && IsFlag(option)) return "option " + name + " takes no value";
        if (option) return "option " + name + " needs a value";
    }
    const std::size_t files = files_ ? files_->results().size() : 0;
    if (file_ && files != 1) return command_ + " needs exactly one FILE (see qetm2v " + command_ + " --help)";
    if (!file_ && files > 0) return command_ + " takes no FILE (see qetm2v " + command_ + " --help)";
    if (!error) return {};
    if (dynamic_cast<const CLI::ExcludesError*>(error)) {
        for (const auto& [a, b] : exclusive_)
            if (a->count() > 0 && b->count() > 0)
                return "give " + a->get_name() + " or " + b->get_name() + ", not both";
    }
    if (dynamic_cast<const CLI::RequiredError*>(error)) {
        for (const CLI::Option* option : required_)
            if (option->count() == 0) return command_ + " needs " + OptionHead(option);
    }
    return error->what();
}

int CommandLine::Parse(const std::vector<std::string>& args) {
    // CLI11 takes the arguments last first, and leaves those it did not reach.
    std::vector<std::string> pending(args.rbegin(), args.rend());
    std::string failure;
    try {
        app_->parse(pending);
        // A parse that did not throw can still be wrong, since extras and the number of FILEs are
        // not errors to CLI11 here.
        failure = FailureLine(args, 0, nullptr);
    } catch (const std::exception& error) {
        failure = FailureLine(args, pending.size(), &error);
    }
    if (!failure.empty()) return UsageError(failure);
    // FailureLine has let exactly one FILE through, so front() exists.
    if (file_) *file_ = files_->results().front();
    return kExitOk;
}

std::string CommandLine::Help() const { return app_->help(); }

}  // namespace qetcli
