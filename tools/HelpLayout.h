// The layout of a command's help, made from its declared options:
//   usage: qetm2v thumbs FILE -o SHEET.png [--columns C] [--start MS | --start-frame N]
//                        [--json] ...
//
//   <the command's description>
//
//     --columns C      pictures per row, 1 to 100 (default 5)
//     --format md5     one line per frame ...     (a "VALUE\tTEXT" paragraph of
//     --format json    ...                         an option's help is a row)
//
//   <the command's footer>
// Option rows are wrapped to 80 columns; description and footer stay as written.
#pragma once

#include <memory>
#include <string>

namespace CLI {
class FormatterBase;
class Option;
}  // namespace CLI

namespace qetcli {

std::shared_ptr<CLI::FormatterBase> HelpLayout();

// An option that takes no value.
bool IsFlag(const CLI::Option* option);

// How the option is written with its value: "--columns C", "--json".
std::string OptionHead(const CLI::Option* option);

}  // namespace qetcli
