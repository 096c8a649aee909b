#pragma once
// The command line of ostrel-backup.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine_questions.h"

namespace zelvo::ostrel::cli {

struct CliOptions {
    Answer resumeAnswer = Answer::Yes;      // whether a kept ".tmp" file is resumed
    std::optional<std::string> backupPath;  // overrides "Backup Path" for this run
    std::optional<int> ftSpeed;             // overrides "FT Speed" for this run (0..65535)
    std::optional<int> requestWindow;       // overrides "Request Window" for this run (1..64)
    int timeoutSeconds = 60;                // give up after this long without progress
    bool quiet = false;                     // no progress bar
    bool help = false;
    bool version = false;
    std::string commandLine;  // the backup client's own command line

    // Channel numbers from 1, in the order given; empty: the command line's /ch:.
    std::vector<int> channels;
    bool allChannels = false;                 // --channels all: every channel the DVR has
    int lastDays = -1;                        // --last-days N: the span is N days back up to now
    bool json = false;                        // one JSON object per line on standard output
    bool dryRun = false;                      // search and list, copy nothing
    bool manifest = true;                     // SHA256SUMS and manifest.json beside the files
    std::optional<std::string> verifyFolder;  // --verify DIR: check DIR against its manifest
    std::optional<std::string> jobsFile;      // --jobs FILE: one DVR job per line
    int parallel = 4;                         // jobs at a time
    std::optional<std::string> summaryFile;   // --summary-file FILE: the run's summary object
    std::optional<std::string> metricsFile;   // --metrics FILE: Prometheus text of the last run
    bool metricsIfDir = false;                // --metrics-if-dir: no folder, no metrics file
    std::vector<std::string> arguments;       // argv[1..] as given, for the manifest
};

// Parses argv[1..]; nullopt with `error` set (one line) on a usage error.
std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args, std::string* error);

// Whether ostrel-backup's option `name` (without its dashes) is followed by a value.
bool OptionTakesValue(std::string_view name);

// Whether the client command line carries a start date (a span to back up).
bool HasStartDate(const std::string& commandLine);

std::string UsageText();
// "ostrel-backup 1.0.1".
std::string VersionText();

}  // namespace zelvo::ostrel::cli
