#pragma once
// A command-line tool's options as one table: the parser and the --help lines are both
// made from it, so that what --help lists and what the tool takes cannot drift apart.
//
//   --name VALUE, --name=VALUE  an option with a value; the word after --name is its
//                               value even when it begins with "-"
//   --name                      a flag; "--name=..." is refused
//   -name                       the same as --name (and -name=VALUE as --name=VALUE)
//   --                          every word after it is a positional argument
//   -                           a positional argument (standard input, by custom)
//   -3                          with NegativeNumbers::Arguments, a positional argument
//                               (for tools that take numbers that may be negative);
//                               else an option named "3", which no table has
//
// Options may stand before, between and after the positional arguments. A mistake in
// the words is told in one line that names the option, as the tools have always told it:
//
//   Unknown option 'speed'.
//   Missing value after '--timeout'.
//   Unexpected value after '--quiet'.
//
// Reading the words and taking their values are two steps, so that a tool decides for
// itself whether --help wins over a bad value.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo {

// One option. `take` is given each value (a flag's is "") and returns the error text of
// a bad value, or "" when the value is taken.
struct OptionRow {
    std::string name;       // without the dashes
    std::string valueName;  // shown by --help; empty: the option is a flag
    std::string help;       // its description; "\n" starts another line of it
    std::function<std::string(const std::string& value)> take;
    // Every value is taken, in the order given; otherwise a later word overrides an
    // earlier one and only the last value is taken.
    bool repeatable = false;
    std::string alias = {};  // a second name that --help does not show ("h" for "help")
};

// The words of a command line, sorted by the table; no value is taken yet.
struct OptionWords {
    std::vector<std::vector<std::string>> values;  // per row: the values given, in order
    std::vector<std::string> positional;           // the other words, in order
};

// What a word of a dash and a digit ("-3", "-0x10") is when it is no option's value.
enum class NegativeNumbers { Options, Arguments };

class OptionTable {
  public:
    explicit OptionTable(std::vector<OptionRow> rows,
                         NegativeNumbers negativeNumbers = NegativeNumbers::Options);

    // Sorts argv[1..]. nullopt with `error` set to one line at the first unknown option,
    // missing value or value given to a flag.
    std::optional<OptionWords> Read(const std::vector<std::string>& args, std::string* error) const;
    // Sorts argv[1..] as Read does but reads on past a mistake, so that an option that
    // answers whatever else the line holds (--help) is seen wherever it stands: an
    // unknown option is left out, a value given to a flag is dropped, a missing value
    // ends the line. `error` gets the first mistake, as Read tells it, or is cleared.
    OptionWords ReadPastMistakes(const std::vector<std::string>& args, std::string* error) const;
    // Whether `words` gives the option called `name` (its name, not its alias).
    bool Given(const OptionWords& words, std::string_view name) const;
    // Hands the values of `words` to the rows' handlers, row by row in the table's order;
    // false with `error` set to the first refusal.
    bool Take(const OptionWords& words, std::string* error) const;
    // One entry per row, in the table's order (see HelpEntry).
    std::string Help(std::size_t column) const;

    const std::vector<OptionRow>& Rows() const { return m_rows; }

  private:
    std::optional<std::size_t> Find(std::string_view name) const;

    std::vector<OptionRow> m_rows;
    NegativeNumbers m_negativeNumbers;
};

// "  LEFT" and the first line of `description` from `column` on (at least two spaces
// after LEFT), each further line of it indented to `column`; ends with a newline.
std::string HelpEntry(std::string_view left, std::string_view description, std::size_t column);

}  // namespace zelvo
