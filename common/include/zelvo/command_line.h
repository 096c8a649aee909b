#pragma once
// What every command-line tool of the suite answers the same way: --help prints the
// tool's usage on standard output and exits 0, --version prints one line and exits 0,
// and a usage error prints one line and a hint on standard error and exits 2:
//
//   zelvo-msg: Unknown option 'tilte'.
//   Try 'zelvo-msg --help'.
//
// The options are a zelvo::OptionTable, so "--opt value" and "--opt=value" both work and
// --help lists what the table takes.

#include <optional>
#include <string>
#include <string_view>

#include "zelvo/option_table.h"

namespace zelvo {

inline constexpr int kExitUsageError = 2;

// "<program> <version of the suite>".
std::string VersionLine(std::string_view program);

// Prints "<program>: <message>" and "Try '<program> --help'." on standard error;
// returns kExitUsageError.
int UsageError(std::string_view program, std::string_view message);

// The rows "help" (alias "h") and "version" of a tool's table; ReadToolCommandLine
// answers them, so they take nothing.
OptionRow HelpOptionRow();
OptionRow VersionOptionRow();

// Reads argv with `table` (which has the rows above) into `words` and hands the values
// to the rows. Returns the exit status when the run ends here (help or version printed:
// 0; a usage error printed: 2), or nothing when the tool goes on with `words`. --help
// and --version win over a mistake anywhere else on the line. `usage` is the text --help
// prints.
std::optional<int> ReadToolCommandLine(const OptionTable& table, int argc, const char* const* argv,
                                       std::string_view program, std::string_view usage,
                                       OptionWords* words);

}  // namespace zelvo
