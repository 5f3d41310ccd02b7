// One command's arguments: its FILE, flags and typed options declared once,
// each with its rule and help; parsed on CLI11 into the command's own fields,
// and the help made from the same declarations (tools/HelpLayout.h).  Every
// error is one line in the tool's words:
//   qetm2v: unknown option --colour
//   qetm2v: option --settings needs a value
//   qetm2v: thumbs needs exactly one FILE (see qetm2v thumbs --help)
//   qetm2v: --columns needs a whole number from 1 to 100
//   qetm2v: give --start or --start-frame, not both
//   qetm2v: thumbs needs -o SHEET.png
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tools/OptionRules.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace qetcli {

// An option's handle, for Exclusive and Required.
using OptionRef = CLI::Option*;

class CommandLine {
public:
    explicit CommandLine(const std::string& command);
    ~CommandLine();
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    // The prose above the options (after the usage line).
    void Describe(std::string text);
    // Text below the options, after what was noted before.
    void Note(const std::string& text);
    // What exit status code means; the help's last line lists them all
    // ("exit status: 0 ok, 2 error, 130 cancelled").  2 is "error" unless
    // told otherwise.
    void ExitStatus(int code, const std::string& meaning);

    // The one FILE the command works on, or none for a command without one.
    void File(std::string* file);
    void NoFile();

    OptionRef Flag(const std::string& name, bool* given, const std::string& help);

    // A value by its rule.  In help, "{range}" stands for the rule's range
    // and "{default}" for *target's value as declared (a plain target).
    template <class T, class Target>
    OptionRef Value(const std::string& name, const std::string& valueName, Target* target, ValueRule<T> rule,
                    const std::string& help) {
        std::string text = Substituted(help, "{range}", rule.range);
        if constexpr (!IsOptional<Target>::value) text = Substituted(text, "{default}", DefaultText(*target));
        return AddValue(name, valueName, text, [name, target, rule = std::move(rule)](const std::string& given) {
            T value{};
            if (!rule.parse(given, &value)) return name + " " + rule.needs;
            *target = std::move(value);
            return std::string();
        });
    }

    // A value taken as written (a path, an output).
    OptionRef Text(const std::string& name, const std::string& valueName, std::optional<std::string>* target,
                   const std::string& help);

    // At most one of the two: "give A or B, not both".
    void Exclusive(OptionRef a, OptionRef b);
    // Needed: "COMMAND needs -o SHEET.png".
    void Required(OptionRef option);

    // kExitOk with the targets set, or kExitError after the error line.
    // "--" ends the options.
    int Parse(const std::vector<std::string>& args);

    std::string Help() const;

private:
    template <class X>
    struct IsOptional : std::false_type {};
    template <class X>
    struct IsOptional<std::optional<X>> : std::true_type {};

    template <class X>
    static std::string DefaultText(const X& value) {
        std::ostringstream text;
        text << value;
        return text.str();
    }
    static std::string Substituted(std::string text, const std::string& mark, const std::string& by);

    // set: "" when the value was taken, else the error line.
    OptionRef AddValue(const std::string& name, const std::string& valueName, const std::string& help,
                       std::function<std::string(const std::string&)> set);
    void SetFooter();
    std::string FailureLine(const std::vector<std::string>& args, std::size_t unread, const std::exception* error);
    std::string ExtrasLine() const;

    std::string command_;
    std::unique_ptr<CLI::App> app_;
    std::string notes_;
    std::map<int, std::string> exitStatus_;
    CLI::Option* files_ = nullptr;
    std::vector<std::string> fileValues_;
    std::string* file_ = nullptr;
    std::vector<std::pair<OptionRef, OptionRef>> exclusive_;
    std::vector<OptionRef> required_;
};

}  // namespace qetcli
