#include "cli_options.h"

#include <cctype>
#include <charconv>

#include "session_params.h"
#include "zelvo/message_box_codes.h"

namespace ostrel::cli {
namespace {

bool ParseNumber(const std::string& text, int low, int high, int* value) {
    int v = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc() || ptr != end || v < low || v > high) return false;
    *value = v;
    return true;
}

}  // namespace

std::string UsageText() {
    return "Usage: ostrel-backup [--resume yes|no|cancel] [--backup-path DIR] [--ft-speed MS]\n"
           "                     [--timeout S] [--quiet] COMMANDLINE\n"
           "\n"
           "Backs up the recordings of one DVR for a time span, as the Ostrel window does:\n"
           "connect, log in, search the start day, tick the files of the span on the start\n"
           "channel and transfer them into AVI files under the backup folder.\n"
           "\n"
           "  COMMANDLINE        the backup client's command line, for example\n"
           "                     "
           "/id:3/product:DVR/sdate:20141207093000/edate:20141207103000/ch:1/evid:00\n"
           "                     (a start date is required)\n"
           "  --resume ANSWER    answer to \"Uncompleted file exist. Continue this?\" (default "
           "yes)\n"
           "  --backup-path DIR  backup folder for this run\n"
           "  --ft-speed MS      pacing interval in milliseconds for this run\n"
           "  --timeout S        give up after S seconds without progress (default 60)\n"
           "  --quiet            no progress bar\n"
           "  --help             this text\n"
           "\n"
           "Standard output gets one line per file: \"completed PATH\", \"existed PATH\" or\n"
           "\"canceled NAME\". Message texts and the progress bar go to standard error.\n"
           "Exit status: 0 all files completed or existed; 1 a file was canceled or the\n"
           "transfer stopped; 2 usage error; 3 the DVR could not be reached, the login failed\n"
           "or the span holds no recording.\n"
           "The program folder, the store and the state folder are those of Ostrel\n"
           "(ZELVO_APP_DIR, STOLVAR_DB, XDG_STATE_HOME).\n";
}

std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args,
                                          std::string* error) {
    CliOptions options;
    options.resumeAnswer = zelvo::IDYES;
    bool haveCommandLine = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&](std::string* out) {
            if (i + 1 >= args.size()) {
                *error = "missing value after " + arg;
                return false;
            }
            *out = args[++i];
            return true;
        };
        std::string text;
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--quiet") {
            options.quiet = true;
        } else if (arg == "--resume") {
            if (!value(&text)) return std::nullopt;
            if (text == "yes") {
                options.resumeAnswer = zelvo::IDYES;
            } else if (text == "no") {
                options.resumeAnswer = zelvo::IDNO;
            } else if (text == "cancel") {
                options.resumeAnswer = zelvo::IDCANCEL;
            } else {
                *error = "--resume takes yes, no or cancel";
                return std::nullopt;
            }
        } else if (arg == "--backup-path") {
            if (!value(&text)) return std::nullopt;
            if (text.empty()) {
                *error = "--backup-path needs a folder";
                return std::nullopt;
            }
            options.backupPath = text;
        } else if (arg == "--ft-speed") {
            int ms = 0;
            if (!value(&text)) return std::nullopt;
            if (!ParseNumber(text, 0, 65535, &ms)) {
                *error = "--ft-speed takes milliseconds from 0 to 65535";
                return std::nullopt;
            }
            options.ftSpeed = ms;
        } else if (arg == "--timeout") {
            if (!value(&text)) return std::nullopt;
            if (!ParseNumber(text, 1, 24 * 3600, &options.timeoutSeconds)) {
                *error = "--timeout takes seconds from 1 to 86400";
                return std::nullopt;
            }
        } else if (arg.size() > 1 && arg[0] == '-' && arg[1] == '-') {
            *error = "unknown option " + arg;
            return std::nullopt;
        } else if (haveCommandLine) {
            *error = "only one COMMANDLINE is taken";
            return std::nullopt;
        } else {
            options.commandLine = arg;
            haveCommandLine = true;
        }
    }
    if (options.help) return options;
    if (!haveCommandLine || options.commandLine.empty()) {
        *error = "missing COMMANDLINE";
        return std::nullopt;
    }
    CommandLineValues values;
    if (!SplitCommandLine(options.commandLine, &values)) {
        *error = "COMMANDLINE must hold /id:/product:/sdate:/edate:/ch:/evid: in this order";
        return std::nullopt;
    }
    if (!HasStartDate(options.commandLine)) {
        *error = "COMMANDLINE needs a start date (/sdate:YYYYMMDDhhmmss): the backup needs a span";
        return std::nullopt;
    }
    return options;
}

bool HasStartDate(const std::string& commandLine) {
    CommandLineValues values;
    if (!SplitCommandLine(commandLine, &values)) return false;
    const std::string& value = values.sdate;
    if (value.size() < 14 || value.compare(0, 4, "0000") == 0) return false;
    for (const char c : value) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

}  // namespace ostrel::cli
