#pragma once
// What every command-line tool of the suite answers the same way: --help prints the
// tool's usage on standard output and exits 0, --version prints one line and exits 0,
// and a usage error prints one line and a hint on standard error and exits 2:
//
//   zelvo-msg: Unknown option 'tilte'.
//   Try 'zelvo-msg --help'.
//
// Options are parsed by QCommandLineParser, so "--opt value" and "--opt=value" both work.
// A negative number ("-3") is an argument, not an option: read the arguments with
// PositionalArguments.

#include <QCommandLineParser>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo {

inline constexpr int kExitUsageError = 2;

// "<program> <version of the suite>".
std::string VersionLine(std::string_view program);

// Prints "<program>: <message>" and "Try '<program> --help'." on standard error;
// returns kExitUsageError.
int UsageError(std::string_view program, std::string_view message);

// Adds `options`, --help (-h) and --version to `parser` and parses argv with it. Returns the exit
// status when the run ends here (help or version printed: 0; a usage error printed: 2),
// or nothing when the tool goes on with the parsed options. `usage` is the text --help
// prints.
std::optional<int> ParseToolCommandLine(QCommandLineParser& parser,
                                        const QList<QCommandLineOption>& options, int argc,
                                        const char* const* argv, std::string_view program,
                                        std::string_view usage);

// The parsed command line's arguments that are not options, negative numbers included.
std::vector<std::string> PositionalArguments(const QCommandLineParser& parser);

}  // namespace zelvo
