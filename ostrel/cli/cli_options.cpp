/*
 * Reads the arguments of ostrel-backup into a CliOptions and refuses those that do not fit
 * together. BackupOptions builds one table whose rows carry name, value name, help text and
 * handler; parsing, --help and OptionTakesValue all use it, so a new row reaches the three at
 * once. The handlers write through pointers into the CliOptions given to BackupOptions, which must
 * therefore outlive their use. A handler or check reports a problem as a text, and an empty string
 * means accepted. CheckCombination runs after the table has been read, because it needs the final
 * values whatever their order.
 */
#include "cli_options.h"

#include <cctype>
#include <charconv>

#include "run_plan.h"
#include "session_params.h"
#include "zelvo/command_line.h"
#include "zelvo/option_table.h"

namespace zelvo::ostrel::cli {
namespace {

// Takes the text only as a whole: from_chars stops "12x" at the x, so ptr != end refuses it, and
// it accepts no leading blank or plus sign. Empty and overflowing text comes back in ec. On
// failure *value is untouched, so a default stored there survives.
bool ParseNumber(const std::string& text, int low, int high, int* value) {
    int v = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc() || ptr != end || v < low || v > high) return false;
    *value = v;
    return true;
}

// Both forms reset the two fields, so a later list replaces an earlier one or "all". Repeated
// channels are dropped and the order kept: "2,1,2" gives 2, 1. After a refusal, o may hold part of
// the list.
bool ParseChannels(const std::string& text, CliOptions* o) {
    if (text == "all") {
        o->allChannels = true;
        o->channels.clear();
        return true;
    }
    o->allChannels = false;
    o->channels.clear();
    std::size_t from = 0;
    // The <= lets an empty last piece be seen: in "1," from becomes 2, equal to the size, and
    // ParseNumber refuses the empty piece. Empty text is refused the same way.
    while (from <= text.size()) {
        // Without a further comma, find gives npos; min makes that the end of the text. Otherwise
        // comma + 1 would wrap to 0 and the loop would start over.
        const std::size_t comma = std::min(text.find(',', from), text.size());
        int channel = 0;
        if (!ParseNumber(text.substr(from, comma - from), 1, 32, &channel)) return false;
        bool seen = false;
        for (const int c : o->channels) seen = seen || c == channel;
        if (!seen) o->channels.push_back(channel);
        from = comma + 1;
    }
    return !o->channels.empty();
}

// The options of ostrel-backup and what each does with its value, into `o`; the
// descriptions are the lines of --help.
zelvo::OptionTable BackupOptions(CliOptions* o) {
    // The inner lambda copies the pointer and value, as the parameters are gone when it runs. The
    // value is a parameter so that --no-manifest can store false.
    auto flag = [](bool* field, bool value) {
        return [field, value](const std::string&) -> std::string {
            *field = value;
            return {};
        };
    };
    // A text value that must not be empty, such as a folder or a file.
    auto text = [](std::optional<std::string>* field, const char* refusal) {
        // The refusal is kept as a bare pointer, so it must point to text that outlives the table,
        // such as a string literal.
        return [field, refusal](const std::string& v) -> std::string {
            if (v.empty()) return refusal;
            *field = v;
            return {};
        };
    };
    auto number = [](int* field, int low, int high, const char* refusal) {
        return [field, low, high, refusal](const std::string& v) -> std::string {
            if (!ParseNumber(v, low, high, field)) return refusal;
            return {};
        };
    };
    // The optional stays empty unless the option is given, which keeps "not given" apart from 0:
    // --ft-speed 0 asks for no pacing, while no --ft-speed overrides nothing.
    auto optionalNumber = [](std::optional<int>* field, int low, int high, const char* refusal) {
        return [field, low, high, refusal](const std::string& v) -> std::string {
            int n = 0;
            if (!ParseNumber(v, low, high, &n)) return refusal;
            *field = n;
            return {};
        };
    };
    // An empty value name marks an option without a value; OptionTakesValue relies on it. The
    // limits and defaults in the help texts are typed by hand and must be changed along with the
    // handlers and CliOptions.
    return zelvo::OptionTable({
        {"resume", "ANSWER",
         "a .tmp file kept from an earlier transfer: yes resumes it\n"
         "after its last whole block (default), no starts it again,\n"
         "cancel leaves it (the file is canceled)",
         [o](const std::string& v) -> std::string {
             if (v == "yes")
                 o->resumeAnswer = Answer::Yes;
             else if (v == "no")
                 o->resumeAnswer = Answer::No;
             else if (v == "cancel")
                 o->resumeAnswer = Answer::Cancel;
             else
                 return "--resume takes yes, no or cancel";
             return {};
         }},
        {"backup-path", "DIR", "backup folder for this run",
         text(&o->backupPath, "--backup-path needs a folder")},
        {"ft-speed", "MS",
         "pacing interval in milliseconds for this run: one block of\n"
         "16 KiB is asked for every two intervals, so the rate is at\n"
         "most 16 KiB / (2 x MS); 0 is unpaced (as fast as the DVR\n"
         "and the link go)",
         optionalNumber(&o->ftSpeed, 0, 65535, "--ft-speed takes milliseconds from 0 to 65535")},
        {"window", "N",
         "ask for up to N blocks at once (1 to 64; default the\n"
         "settings' Request Window, 1): for far DVRs, where one\n"
         "block in flight leaves the link idle. Some DVR firmware\n"
         "fails when asked so fast: use it only with a DVR known to\n"
         "stand it. --ft-speed still caps the rate",
         optionalNumber(&o->requestWindow, 1, 64, "--window takes a number from 1 to 64")},
        {"timeout", "S",
         "give up on a file after S seconds without a new block\n"
         "of it, and on the run when nothing moves (default 60)",
         number(&o->timeoutSeconds, 1, 24 * 3600, "--timeout takes seconds from 1 to 86400")},
        {"quiet", "", "no progress bar", flag(&o->quiet, true)},
        {"channels", "LIST",
         "back up these channels, numbered from 1 (1,2,5), or all;\n"
         "default: the channel of COMMANDLINE's /ch:",
         [o](const std::string& v) -> std::string {
             if (!ParseChannels(v, o))
                 return "--channels takes channel numbers from 1 to 32 (1,2,5) or all";
             return {};
         }},
        {"last-days", "N",
         "the span runs from 00:00 N days ago up to now (replaces\n"
         "/sdate: and /edate:), for scheduled runs",
         number(&o->lastDays, 0, 366, "--last-days takes 0 to 366 days")},
        {"json", "", "one JSON object per line on standard output", flag(&o->json, true)},
        {"dry-run", "",
         "log in and search, list each file that would be copied\n"
         "with its size and the total; copy nothing",
         flag(&o->dryRun, true)},
        {"no-manifest", "", "do not write SHA256SUMS and manifest.json", flag(&o->manifest, false)},
        {"verify", "DIR", "re-hash the files of backup folder DIR against its manifest",
         text(&o->verifyFolder, "--verify needs a folder")},
        {"jobs", "FILE",
         "run one job per line of FILE (options and COMMANDLINE),\n"
         "each in its own process",
         text(&o->jobsFile, "--jobs needs a file")},
        {"parallel", "N", "jobs at a time (default 4)",
         number(&o->parallel, 1, 256, "--parallel takes 1 to 256")},
        {"summary-file", "FILE",
         "write the run's summary (the --json summary object) to\n"
         "FILE as well",
         text(&o->summaryFile, "--summary-file needs a file")},
        {"metrics", "FILE",
         "write the run's figures in the Prometheus text format to\n"
         "FILE (replaced atomically; one file for all jobs of --jobs)",
         text(&o->metricsFile, "--metrics needs a file")},
        {"metrics-if-dir", "", "write --metrics FILE only when its folder exists",
         flag(&o->metricsIfDir, true)},
        {"help", "", "this text", flag(&o->help, true), false, "h"},
        {"version", "", "the version", flag(&o->version, true)},
    });
}

// Where --help starts the descriptions of the options.
constexpr std::size_t kHelpColumn = 21;

// The checks between options and the command line, once every option is read.
std::string CheckCombination(const CliOptions& o, const std::vector<std::string>& positional) {
    // The first problem found is the one reported, so the order of the checks decides the message
    // when several apply.
    if (positional.size() > 1) return "only one COMMANDLINE is taken";
    const bool other = o.verifyFolder || o.jobsFile;
    if (o.verifyFolder && o.jobsFile) return "--verify and --jobs do not go together";
    if (o.verifyFolder && o.metricsFile) return "--metrics does not go with --verify";
    if (o.metricsIfDir && !o.metricsFile) return "--metrics-if-dir needs --metrics FILE";
    // The checks further down concern a run with its own COMMANDLINE, so --verify and --jobs leave
    // here.
    if (other) {
        if (!positional.empty()) return "no COMMANDLINE with --verify or --jobs";
        return {};
    }
    if (positional.empty() || positional.front().empty()) return "missing COMMANDLINE";
    const std::string& commandLine = positional.front();
    CommandLineValues values;
    // This applies with --last-days too, since that replaces the dates but not the other fields.
    if (!SplitCommandLine(commandLine, &values)) {
        return "COMMANDLINE must hold /id:/product:/sdate:/edate:/ch:/evid: in this order";
    }
    // lastDays starts at -1, outside the accepted 0 to 366, so a negative value means the option
    // was not given; --last-days 0 is a valid span from today's 00:00. Testing for a start date
    // first gives SpanUsageProblem an sdate of at least 14 digits.
    if (o.lastDays < 0 && !HasStartDate(commandLine)) {
        return "COMMANDLINE needs a start date (/sdate:YYYYMMDDhhmmss): the backup needs a span";
    }
    // --last-days replaces the span. A span that names no real time would be carried over
    // into another one (hour 25 is the next day), and copy what was never asked for.
    if (o.lastDays < 0) return SpanUsageProblem(values);
    return {};
}

}  // namespace

// The table is built on a throwaway object because just its rows are read; no handler runs. "jobs"
// gives true and "json" false. An unknown name also gives false, so the caller cannot tell it from
// a flag.
bool OptionTakesValue(std::string_view name) {
    CliOptions unused;
    const zelvo::OptionTable table = BackupOptions(&unused);
    for (const zelvo::OptionRow& row : table.Rows())
        if (row.name == name || (!row.alias.empty() && row.alias == name))
            return !row.valueName.empty();
    return false;
}

// The option list comes from the table, but the text around it is fixed: a changed exit status or
// output format must be edited here as well.
std::string UsageText() {
    CliOptions unused;
    return "Usage: ostrel-backup [OPTIONS] COMMANDLINE\n"
           "       ostrel-backup --verify DIR [--json]\n"
           "       ostrel-backup --jobs FILE [--parallel N] [OPTIONS]\n"
           "\n"
           "Backs up the recordings of one DVR for a time span, as the Ostrel window does:\n"
           "connect, log in, search each day of the span, tick the files of the span on each\n"
           "channel and transfer them into AVI files under the backup folder.\n"
           "\n" +
           zelvo::HelpEntry("COMMANDLINE",
                            "the backup client's command line, for example\n"
                            "/id:3/product:DVR/sdate:20141207093000/edate:20141207103000/ch:1/"
                            "evid:00\n"
                            "(a start date is required unless --last-days is given)",
                            kHelpColumn) +
           BackupOptions(&unused).Help(kHelpColumn) +
           "Options take their value as --opt VALUE or --opt=VALUE.\n"
           "\n"
           "Standard output gets one line per file: \"completed PATH\", \"existed PATH\" or\n"
           "\"canceled NAME\" (with --dry-run \"copy PATH SIZE\" and \"total FILES BYTES\").\n"
           "Errors go to standard error, one line each naming what failed (HOST:PORT and the\n"
           "link for the network, the path for the disk), with the progress bar.\n"
           "With --json the file, session and summary objects carry the same \"cause\".\n"
           "Beside the files the DVR's folder gets SHA256SUMS (for sha256sum -c) and\n"
           "manifest.json, merged with those of earlier runs.\n"
           "\n"
           "Exit status: 0 all files completed or existed; 1 a file was canceled, the\n"
           "transfer stopped or the DVR sent a broken list (with --verify: a file is missing\n"
           "or differs); 2 usage error or a channel the DVR does not have; 3 the DVR could\n"
           "not be reached; 4 the login was refused; 5 the span holds no recording; 6 the\n"
           "peer at the DVR's address is not a DVR. A jobs run exits with the worst status\n"
           "of its jobs (from best to worst: 0, 5, 1, interrupted, 3, 6, 4, 2) and ends\n"
           "with a summary of all jobs.\n"
           "SIGHUP, SIGINT, SIGPIPE and SIGTERM end the run cleanly (the running file's .tmp\n"
           "kept, the complete files in the manifest, the run marked interrupted) with\n"
           "status 128 + the signal: 129 SIGHUP, 130 SIGINT, 141 SIGPIPE (standard output\n"
           "lost its reader: nothing more is written there), 143 SIGTERM.\n"
           "With --json a usage error is also a JSON line on standard output.\n"
           "\n"
           "The program folder, the store and the state folder are those of Ostrel\n"
           "(ZELVO_APP_DIR, STOLVAR_DB, XDG_STATE_HOME). When standard error is the\n"
           "journal (JOURNAL_STREAM) or OSTREL_BACKUP_PRIORITIES=1, its lines start with\n"
           "their priority: <3> errors, <4> warnings, <6> notices.\n";
}

std::string VersionText() {
    return zelvo::VersionLine("ostrel-backup");
}

std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args,
                                          std::string* error) {
    CliOptions o;
    o.arguments = args;
    const zelvo::OptionTable table = BackupOptions(&o);
    const auto words = table.Read(args, error);
    if (!words || !table.Take(*words, error)) return std::nullopt;
    // Leaving before CheckCombination lets --help work without a COMMANDLINE. A bad option value
    // is still refused, as the table has been applied by then.
    if (o.help || o.version) return o;
    if (std::string bad = CheckCombination(o, words->positional); !bad.empty()) {
        *error = bad;
        return std::nullopt;
    }
    // After the checks, the list is empty just for --verify and --jobs, and commandLine then stays
    // empty.
    if (!words->positional.empty()) o.commandLine = words->positional.front();
    return o;
}

// Tests the form, not the calendar: 20141207093000 passes, twelve digits or a year of 0000 fail,
// and month 13 passes. Digits beyond the fourteenth are accepted.
bool HasStartDate(const std::string& commandLine) {
    CommandLineValues values;
    if (!SplitCommandLine(commandLine, &values)) return false;
    const std::string& value = values.sdate;
    if (value.size() < 14 || value.compare(0, 4, "0000") == 0) return false;
    for (const char c : value) {
        // isdigit is undefined for negative values other than EOF, which a plain char can hold;
        // hence the cast.
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

}  // namespace zelvo::ostrel::cli
