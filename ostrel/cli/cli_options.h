#pragma once
// The command line of ostrel-backup.

#include <optional>
#include <string>
#include <vector>

namespace ostrel::cli {

struct CliOptions {
    int resumeAnswer = 0;                   // IDYES, IDNO or IDCANCEL for "Uncompleted file exist"
    std::optional<std::string> backupPath;  // overrides "Backup Path" for this run
    std::optional<int> ftSpeed;             // overrides "FT Speed" for this run (0..65535)
    int timeoutSeconds = 60;                // give up after this long without progress
    bool quiet = false;                     // no progress bar
    bool help = false;
    std::string commandLine;  // the backup client's own command line
};

// Parses argv[1..]; nullopt with `error` set on a usage error.
std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args, std::string* error);

// Whether the client command line carries a start date (a span to back up).
bool HasStartDate(const std::string& commandLine);

std::string UsageText();

}  // namespace ostrel::cli
