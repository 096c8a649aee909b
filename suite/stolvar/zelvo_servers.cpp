// zelvo-servers: manages the DVR records of the suite's store.

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "record_checks.h"
#include "stolvar/server_store.h"
#include "zelvo/command_line.h"
#include "zelvo/folder_name.h"
#include "zelvo/text_convert.h"

namespace {

constexpr char kProgram[] = "zelvo-servers";
constexpr char kUsageHead[] =
    "Usage: zelvo-servers add ID NAME ADDRESS USER [--allow-duplicate-name]\n"
    "                                         (password read from standard input)\n"
    "       zelvo-servers list\n"
    "       zelvo-servers remove ID\n"
    "\n"
    "Manages the DVR records of the Zelvo record store.\n"
    "  add     stores a record, replacing one with the same id. The password is one\n"
    "          line of standard input, read without echo from a terminal. The backup\n"
    "          client keeps each DVR's files in a folder named after it ('/' and\n"
    "          control characters made '_'): a name whose folder another record has\n"
    "          (the same name, or \"a/b\" beside \"a_b\") is refused unless\n"
    "          --allow-duplicate-name is given.\n"
    "  list    prints id, name, address and user of each record, tab-separated\n"
    "          (never the password).\n"
    "  remove  deletes the record with this id.\n"
    "\n"
    "The store is $STOLVAR_DB, else $XDG_DATA_HOME/zelvo/stolvar.db\n"
    "(default ~/.local/share/zelvo/stolvar.db), created with mode 0600.\n"
    "\n"
    "Options:\n";
constexpr char kUsageTail[] = "Exit status: 0 done, 1 failed, 2 usage error.\n";
// Where --help starts the descriptions of the options.
constexpr std::size_t kHelpColumn = 26;

int Fail(const std::string& message) {
    std::cerr << kProgram << ": " << message << "\n";
    return 1;
}

int UsageError(const std::string& message) {
    return zelvo::UsageError(kProgram, message);
}

// Accepts an optional minus sign and decimal digits only; a plus sign, spaces or a lone "-" are
// refused. *id is written only on success.
bool ParseId(std::string_view text, int32_t* id) {
    // Eleven characters is the length of -2147483648. The cap also keeps the sum below in range:
    // at most 99999999999, which a long long holds.
    if (text.empty() || text.size() > 11) return false;
    size_t i = text[0] == '-' ? 1 : 0;
    if (i == text.size()) return false;
    long long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    // The range test comes after the sign is applied: 2147483648 is refused, while -2147483648
    // passes.
    if (text[0] == '-') value = -value;
    if (value < INT32_MIN || value > INT32_MAX) return false;
    *id = static_cast<int32_t>(value);
    return true;
}

// One line of standard input; from a terminal it prompts on stderr with echo off.
bool ReadPassword(std::string* password) {
    const bool terminal = ::isatty(STDIN_FILENO) != 0;
    termios saved{};
    if (terminal && ::tcgetattr(STDIN_FILENO, &saved) == 0) {
        std::cerr << "Password: " << std::flush;
        termios quiet = saved;
        // Only ECHO is cleared, so the terminal still edits the line and hands it over at Enter.
        // TCSAFLUSH drops anything typed before the prompt.
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    // A last line without a newline counts, and an empty line gives an empty password for
    // ValidateRow to judge. End of input before any character gives false.
    const bool ok = static_cast<bool>(std::getline(std::cin, *password)) || !password->empty();
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::cerr << "\n";
    }
    // With CRLF line ends, getline takes the newline but leaves the carriage return, which would
    // become part of the password.
    if (!password->empty() && password->back() == '\r') password->pop_back();
    return ok;
}

std::unique_ptr<zelvo::stolvar::ServerStore> OpenStore(zelvo::stolvar::ServerStore::Mode mode,
                                                       std::string* error) {
    return zelvo::stolvar::ServerStore::Open(zelvo::stolvar::DatabasePath(), mode, error);
}

// A record other than row's whose backup folder would be row's: one of the same name, or
// one whose name is made into the same folder name ("a/b" and "a_b").
std::optional<zelvo::stolvar::ServerRow> OtherRecordOfFolder(zelvo::stolvar::ServerStore& store,
                                                             const zelvo::stolvar::ServerRow& row,
                                                             std::string* error) {
    std::vector<zelvo::stolvar::ServerRow> rows;
    if (!store.List(&rows, error)) return std::nullopt;
    const std::string folder = zelvo::SafeFolderName(row.name);
    for (const auto& other : rows)
        if (other.id != row.id && zelvo::SafeFolderName(other.name) == folder) return other;
    return std::nullopt;
}

// A name in a message: control characters shown as '?', so that one message is one line.
std::string Shown(const std::string& name) {
    return "\"" + zelvo::ReplaceControlCharacters(name, '?') + "\"";
}

int Add(const std::vector<std::string>& args, bool allowDuplicateName) {
    if (args.size() != 5) return UsageError("add needs ID NAME ADDRESS USER");
    zelvo::stolvar::ServerRow row;
    if (!ParseId(args[1], &row.id))
        return UsageError("ID must be a decimal 32-bit number: " + args[1]);
    row.name = args[2];
    row.address = args[3];
    row.user = args[4];
    std::string error;
    if (row.name.empty()) return Fail("name must not be empty");
    if (!zelvo::stolvar::ValidateRow(row, &error)) return Fail(error);
    if (!zelvo::stolvar::CheckRecordTexts(row, &error)) return Fail(error);
    if (!ReadPassword(&row.password)) return Fail("no password on standard input");
    if (!zelvo::stolvar::ValidateRow(row, &error)) return Fail(error);
    auto store = OpenStore(zelvo::stolvar::ServerStore::Mode::ReadWrite, &error);
    if (!store) return Fail(error);
    if (!allowDuplicateName) {
        // Two records of one folder would share it, and the second DVR's recordings would
        // pass for the first one's.
        if (const auto other = OtherRecordOfFolder(*store, row, &error)) {
            if (other->name == row.name) {
                return Fail("the name " + Shown(row.name) + " is used by record " +
                            std::to_string(other->id) + " of " + store->Path().string() +
                            " already; give --allow-duplicate-name to add it anyway");
            }
            return Fail("the name " + Shown(row.name) + " makes the backup folder " +
                        Shown(zelvo::SafeFolderName(row.name)) + " of record " +
                        std::to_string(other->id) + " (" + Shown(other->name) + ") of " +
                        store->Path().string() +
                        " already; give --allow-duplicate-name to add it anyway");
        }
        if (!error.empty()) return Fail(error);
    }
    if (!store->Put(row, &error)) return Fail(error);
    return 0;
}

int List(const std::vector<std::string>& args) {
    if (args.size() != 1) return UsageError("list takes no arguments");
    std::string error;
    std::vector<zelvo::stolvar::ServerRow> rows;
    auto store = OpenStore(zelvo::stolvar::ServerStore::Mode::ReadOnly, &error);
    if (!store) {
        // No store yet simply means no records; a path that cannot be looked at (a loop
        // of links, a name too long, no right to search a folder) is named with its error.
        std::error_code ec;
        const auto path = zelvo::stolvar::DatabasePath();
        const bool exists = std::filesystem::exists(path, ec);
        if (ec) return Fail("cannot read " + path.string() + ": " + ec.message());
        if (!exists) return 0;
        return Fail(error);
    }
    if (!store->List(&rows, &error)) return Fail(error);
    for (const auto& row : rows)
        std::cout << row.id << '\t' << row.name << '\t' << row.address << '\t' << row.user << '\n';
    return std::cout.good() ? 0 : 1;
}

int Remove(const std::vector<std::string>& args) {
    if (args.size() != 2) return UsageError("remove needs ID");
    int32_t id = 0;
    if (!ParseId(args[1], &id)) return UsageError("ID must be a decimal 32-bit number: " + args[1]);
    std::string error;
    bool removed = false;
    auto store = OpenStore(zelvo::stolvar::ServerStore::Mode::ReadWrite, &error);
    if (!store || !store->Remove(id, &removed, &error)) return Fail(error);
    if (!removed) return Fail("no record with id " + args[1] + " in " + store->Path().string());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool allowDuplicateName = false;
    const zelvo::OptionTable table(
        {
            {"allow-duplicate-name", "", "(add) add a record whose name another record has",
             [&allowDuplicateName](const std::string&) {
                 allowDuplicateName = true;
                 return std::string();
             }},
            zelvo::HelpOptionRow(),
            zelvo::VersionOptionRow(),
        },
        // An ID may be negative.
        zelvo::NegativeNumbers::Arguments);
    const std::string usage = kUsageHead + table.Help(kHelpColumn) + kUsageTail;
    zelvo::OptionWords words;
    if (const auto status = zelvo::ReadToolCommandLine(table, argc, argv, kProgram, usage, &words))
        return *status;
    const std::vector<std::string>& args = words.positional;
    if (args.empty()) return UsageError("no command given");
    if (args[0] == "add") return Add(args, allowDuplicateName);
    if (args[0] == "list") return List(args);
    if (args[0] == "remove") return Remove(args);
    return UsageError("unknown command '" + args[0] + "'");
}
