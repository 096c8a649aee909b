/*
 * Turns the command line into an Options value and answers questions that depend on the DVR kind.
 * SimulatorOptions() ties every option to a function that checks its text and writes the result
 * into the Options being built, while an empty string means accepted and any other text is the
 * error. ParseOptions() first splits the words, answers --help and --version, lets the table store
 * the values, and only then checks what depends on several options at once. The small parsers
 * above the table do the checking, and UsageText() builds the same table just for its
 * descriptions.
 */
#include "options.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <functional>

#include "zelvo/option_table.h"

namespace zelvo::dvrsim {
namespace {

// Reads the whole text as decimal, or as hexadecimal after 0x: "0x1F" is 31 and "010" is 10, not
// octal. Spaces, a plus sign, trailing characters and values that do not fit T are refused. A
// false result may still have changed `*out`, as "12x" stores 12, so callers that must keep the
// old value parse into a local.
template <typename T>
bool ParseNumber(const std::string& text, T* out) {
    int base = 10;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        first += 2;
    }
    const auto [ptr, ec] = std::from_chars(first, last, *out, base);
    return ec == std::errc() && ptr == last && first != last;
}

// Suffixes are powers of 1024: "2M" is 2097152. What precedes the suffix goes through ParseNumber,
// so "0x10K" is 16384, and a lone "K" fails because no digits are left.
bool ParseSize(const std::string& text, uint64_t* out) {
    if (text.empty()) return false;
    uint64_t factor = 1;
    std::string digits = text;
    switch (text.back()) {
        case 'K':
        case 'k':
            factor = 1ull << 10;
            break;
        case 'M':
        case 'm':
            factor = 1ull << 20;
            break;
        case 'G':
        case 'g':
            factor = 1ull << 30;
            break;
        default:
            break;
    }
    if (factor != 1) digits.pop_back();
    uint64_t value = 0;
    // Dividing the limit tests for overflow before multiplying: with G the highest number accepted
    // is 17179869183. `*out` is written only on success.
    if (!ParseNumber(digits, &value) || value > UINT64_MAX / factor) return false;
    *out = value * factor;
    return true;
}

// What a fault takes after "=": nothing, a number above 0, an optional number, any
// number, or two numbers "N:M" (N above 0).
enum class FaultValue { None, Positive, Optional, Any, Pair };

// One --fault NAME[=N] or NAME=N:M; `hasValue` tells whether "=..." was given.
struct FaultSpec {
    const char* name;
    FaultValue value;
    // Runs after ParseFault has checked the value against `value`; `n` and `m` are 0 when the text
    // gave none.
    std::function<void(Faults&, uint32_t n, uint32_t m, bool hasValue)> apply;
};

// Built once, on the first call, and searched by name in ParseFault. The names are listed again in
// the help of --fault, so a new fault needs both places.
const std::vector<FaultSpec>& FaultTable() {
    // Values above a row's limit are lowered without a message, unlike the option values, which
    // are refused. bad-file-time stores its number plus one, so that =0 is stored as 1 and stays
    // apart from a plain zero.
    static const std::vector<FaultSpec> table = {
        {"split-frames", FaultValue::None,
         [](Faults& f, uint32_t, uint32_t, bool) { f.splitFrames = true; }},
        {"garbage", FaultValue::Optional,
         [](Faults& f, uint32_t n, uint32_t, bool has) {
             // Plain "garbage" means 5, while "garbage=0" really stores 0; `has` tells the two
             // apart, as `n` is 0 in both cases.
             f.garbage = has ? static_cast<int>(std::min<uint32_t>(n, 1 << 20)) : 5;
         }},
        {"filler", FaultValue::None, [](Faults& f, uint32_t, uint32_t, bool) { f.filler = true; }},
        {"wrong-block-number", FaultValue::Positive,
         [](Faults& f, uint32_t n, uint32_t, bool) { f.wrongBlockNumber = n; }},
        {"wrong-block-length", FaultValue::Positive,
         [](Faults& f, uint32_t n, uint32_t, bool) { f.wrongBlockLength = n; }},
        {"drop-data", FaultValue::Positive,
         [](Faults& f, uint32_t n, uint32_t, bool) { f.dropDataAfter = n; }},
        {"close-control", FaultValue::None,
         [](Faults& f, uint32_t, uint32_t, bool) { f.closeControl = true; }},
        {"login-delay", FaultValue::Any,
         [](Faults& f, uint32_t n, uint32_t, bool) {
             // The limit of ten minutes also keeps the number in the range of int before the cast.
             f.loginDelayMs = static_cast<int>(std::min<uint32_t>(n, 600000));
         }},
        {"short-blocks", FaultValue::None,
         [](Faults& f, uint32_t, uint32_t, bool) { f.shortBlocks = true; }},
        {"empty-blocks", FaultValue::None,
         [](Faults& f, uint32_t, uint32_t, bool) { f.emptyBlocks = true; }},
        {"wrong-block-numbers", FaultValue::None,
         [](Faults& f, uint32_t, uint32_t, bool) { f.wrongBlockNumbers = true; }},
        {"short-file", FaultValue::Positive,
         [](Faults& f, uint32_t n, uint32_t, bool) { f.shortFile = n; }},
        {"endless-day-list", FaultValue::None,
         [](Faults& f, uint32_t, uint32_t, bool) { f.endlessDayList = true; }},
        {"endless-file-list", FaultValue::None,
         [](Faults& f, uint32_t, uint32_t, bool) { f.endlessFileList = true; }},
        {"repeat-file-info", FaultValue::None,
         [](Faults& f, uint32_t, uint32_t, bool) { f.repeatFileInfo = true; }},
        {"late-block", FaultValue::Pair,
         [](Faults& f, uint32_t n, uint32_t m, bool) {
             // N must be above 0, but the milliseconds may be 0: "late-block=3:0" is accepted.
             f.lateBlock = n;
             f.lateBlockMs = std::min<uint32_t>(m, 600000);
         }},
        {"latency", FaultValue::Positive,
         [](Faults& f, uint32_t n, uint32_t, bool) { f.latencyMs = std::min<uint32_t>(n, 60000); }},
        {"uneven-parts", FaultValue::None,
         [](Faults& f, uint32_t, uint32_t, bool) { f.unevenParts = true; }},
        {"bad-file-time", FaultValue::Any,
         [](Faults& f, uint32_t n, uint32_t, bool) { f.badFileTime = std::min(n, 1u << 20) + 1; }},
        {"bad-info-time", FaultValue::None,
         [](Faults& f, uint32_t, uint32_t, bool) { f.badInfoTime = true; }},
        {"bad-list-day", FaultValue::None,
         [](Faults& f, uint32_t, uint32_t, bool) { f.badListDay = true; }},
    };
    return table;
}

// Finds the row by name, checks the value by the row's kind and lets the row store it. Everything
// is checked before apply(), so a refused text leaves `faults` as it was.
bool ParseFault(const std::string& text, Faults* faults) {
    const auto eq = text.find('=');
    // Without "=" `eq` is npos and substr takes the whole text as the name.
    const std::string name = text.substr(0, eq);
    uint32_t n = 0;
    uint32_t m = 0;
    const bool hasValue = eq != std::string::npos;
    const std::string value = hasValue ? text.substr(eq + 1) : std::string();
    const auto colon = value.find(':');
    for (const FaultSpec& spec : FaultTable()) {
        if (name != spec.name) continue;
        // Refuses a value where none belongs and a missing one where it is needed: "filler=1"
        // compares true with true, "drop-data" false with false. Optional rows accept both forms.
        if (hasValue == (spec.value == FaultValue::None) && spec.value != FaultValue::Optional)
            return false;
        if (spec.value == FaultValue::Pair) {
            // "late-block=3:250" gives n = 3 and m = 250. A missing colon, an empty side or N = 0
            // is refused.
            if (colon == std::string::npos || !ParseNumber(value.substr(0, colon), &n) ||
                !ParseNumber(value.substr(colon + 1), &m) || n == 0)
                return false;
        } else if (hasValue && !ParseNumber(value, &n)) {
            return false;
        }
        // Any rows are the ones where an explicit 0 is allowed, as in "login-delay=0"; Optional
        // rows accept it as well.
        if (spec.value == FaultValue::Positive && n == 0) return false;
        spec.apply(*faults, n, m, hasValue);
        return true;
    }
    return false;
}

// Replaces the list with the comma-separated indexes, in their order and with duplicates kept.
// After a false result the list may be cut short, so the caller must give up.
bool ParseModes(const std::string& text, std::vector<int>* modes) {
    modes->clear();
    size_t pos = 0;
    // The bound includes text.size() so that an empty last piece is looked at and refused, as in
    // "0," or an empty text. "0,1" reads pieces at 0 and 2, then pos becomes 4 and the loop ends.
    while (pos <= text.size()) {
        // When no comma is left, find returns npos and min turns it into the end of the text.
        const size_t comma = std::min(text.find(',', pos), text.size());
        int mode = -1;
        if (!ParseNumber(text.substr(pos, comma - pos), &mode) || mode < 0 ||
            mode >= dvr::kSearchModeCount)
            return false;
        modes->push_back(mode);
        pos = comma + 1;
    }
    return !modes->empty();
}

using Take = std::function<std::string(const std::string&)>;

// Parses into a local, so a refused value leaves the default in `*field`. The field and both
// limits must share one type, which is why rows with unsigned fields name T explicitly. The
// pointer is captured, so the field must outlive the function.
template <typename T>
Take Number(T* field, T low, T high, const char* error) {
    return [=](const std::string& v) -> std::string {
        T n{};
        if (!ParseNumber(v, &n) || n < low || n > high) return error;
        *field = n;
        return {};
    };
}

// Stores the text as it is, empty or not; values such as the bind address are not checked here.
Take Text(std::string* field) {
    return [=](const std::string& v) -> std::string {
        *field = v;
        return {};
    };
}

// For the options that choose what the run does: read from the words once the values
// are taken.
std::string Nothing(const std::string&) {
    return {};
}

// The options of dvrsim and what each does with its value, into `o`; the DATE of --dump
// goes to `dumpDate`, to be read with the CHANNEL and INDEX after it.
zelvo::OptionTable SimulatorOptions(Options* o, std::string* dumpDate) {
    // The rows keep pointers into `o` and `dumpDate`, so both must outlive the table. A field
    // whose option is not given keeps the default it had before.
    return zelvo::OptionTable({
        {"list", "", "print the recording set and exit", Nothing},
        {"dump", "DATE", "with CHANNEL INDEX after it: write that file to stdout and exit",
         Text(dumpDate)},
        {"port", "P", "control port (default 6800); data port is P+2",
         Number(&o->port, 1, 65533, "--port needs a number from 1 to 65533")},
        {"bind", "ADDR", "IPv4 address to listen on (default 127.0.0.1)", Text(&o->bind)},
        {"kind", "dvr|vada-wide|vada-narrow", "DVR kind and day-list layout (default dvr)",
         [o](const std::string& v) -> std::string {
             if (v == "dvr")
                 o->kind = DvrKind::Dvr;
             else if (v == "vada-wide")
                 o->kind = DvrKind::VadaWide;
             else if (v == "vada-narrow")
                 o->kind = DvrKind::VadaNarrow;
             else
                 return "--kind is dvr, vada-wide or vada-narrow";
             return {};
         }},
        {"firmware-version", "N", "version in the login reply (default by kind)",
         [o](const std::string& v) -> std::string {
             // Goes through a local because firmwareVersion is optional: left unset,
             // LoginVersion() picks a number by kind. Hexadecimal works here too, as in
             // 0x02000000.
             uint32_t version = 0;
             if (!ParseNumber(v, &version)) return "--firmware-version needs a number";
             o->firmwareVersion = version;
             return {};
         }},
        {"channels", "N", "channel count, 1-32 (default 4)",
         Number(&o->channels, 1, dvr::kMaxChannels, "--channels needs a number from 1 to 32")},
        {"user", "NAME", "login user (default admin)", Text(&o->user)},
        {"password", "TEXT", "login password (default $DVRSIM_PASSWORD, else empty)",
         Text(&o->password)},
        {"seed", "N", "seed of the made-up recordings (default 1)",
         Number<uint64_t>(&o->seed, 0, UINT64_MAX, "--seed needs a number")},
        {"first-day", "YYYY-MM-DD", "first day of the made-up recordings (default 2026-01-05)",
         [o](const std::string& v) -> std::string {
             const auto day = ParseDate(v);
             if (!day) return "--first-day needs YYYY-MM-DD";
             o->firstDay = *day;
             return {};
         }},
        {"days", "N", "consecutive days with recordings (default 3)",
         Number(&o->days, 0, 2000, "--days needs a number from 0 to 2000")},
        {"files-per-channel", "N", "files per channel and day (default 3)",
         Number(&o->filesPerChannel, 0, 7650, "--files-per-channel needs a number from 0 to 7650")},
        {"file-size", "BYTES", "size of each made-up file, suffix K/M/G (default 200000)",
         [o](const std::string& v) -> std::string {
             uint64_t size = 0;
             // The same bounds that SyntheticAvi clamps to. Refusing other sizes here tells the
             // user, where the clamp would change the size silently.
             if (!ParseSize(v, &size) || size < 2544 || size > 0xFFFFFFFFull)
                 return "--file-size needs a size from 2544 to 4294967295 bytes";
             o->fileSize = size;
             return {};
         }},
        {"file-duration", "S", "duration of each made-up file in seconds (default 300)",
         Number<uint32_t>(&o->fileDuration, 1, 86400,
                          "--file-duration needs seconds from 1 to 86400")},
        {"file-gap", "S", "seconds between one made-up file and the next (default 60)",
         Number<uint32_t>(&o->fileGap, 0, 3600, "--file-gap needs seconds from 0 to 3600")},
        {"modes", "LIST", "search mode indexes of the recordings, e.g. 0,1 (default 0)",
         [o](const std::string& v) -> std::string {
             // Accepts each index the protocol has. The lower limit of some kinds is checked at
             // the end of ParseOptions, because --kind may come after --modes.
             if (!ParseModes(v, &o->modes)) return "--modes needs indexes 0-5, e.g. 0,1";
             return {};
         }},
        {"recordings", "DIR", "serve DIR/YYYY-MM-DD/NN[-MASK]/HH_MM_SS-DURATION.avi",
         Text(&o->recordings)},
        {"parts", "N", "send every list in at least N parts (default 1)",
         Number(&o->parts, 1, 255, "--parts needs a number from 1 to 255")},
        {"fault", "NAME[=N]",
         "split-frames, garbage[=N], filler, wrong-block-number=N,\n"
         "wrong-block-length=N, drop-data=N, close-control,\n"
         "login-delay=MS, short-blocks, empty-blocks, wrong-block-numbers,\n"
         "short-file=N, endless-day-list, endless-file-list, repeat-file-info,\n"
         "late-block=N:MS, latency=MS, uneven-parts, bad-file-time=N,\n"
         "bad-info-time, bad-list-day (repeatable)",
         [o](const std::string& v) -> std::string {
             // Each --fault writes into the same Faults, so several of them add up, and a repeated
             // name overwrites its earlier value.
             if (!ParseFault(v, &o->faults)) return "unknown --fault: " + v;
             return {};
         },
         true},
        {"log", "FILE", "request log (default standard output)", Text(&o->logPath)},
        {"help", "", "this text", Nothing, false, "h"},
        {"version", "", "the version", Nothing},
    });
}

// Where --help starts the descriptions of the options.
constexpr std::size_t kHelpColumn = 27;

}  // namespace
// Both Vada kinds send the same reply type; only the version number tells them apart.
uint16_t Options::LoginReplyType() const {
    return kind == DvrKind::Dvr ? dvr::DVR_LOGIN_REPLY_DVR : dvr::DVR_LOGIN_REPLY_VADA;
}

// A version given by --firmware-version wins over the kind, and through Layout() it can change the
// day-list layout as well.
uint32_t Options::LoginVersion() const {
    if (firmwareVersion) return *firmwareVersion;
    switch (kind) {
        case DvrKind::Dvr:
            return 0x02000000;
        case DvrKind::VadaWide:
            return dvr::kWideMaskVersion;
        case DvrKind::VadaNarrow:
            // One below the threshold, the highest version that still counts as narrow.
            return dvr::kWideMaskVersion - 1;
    }
    return 0;
}

// Derives the layout from the type and version sent at login instead of from `kind`, so the
// simulator's lists agree with what a client concludes from that reply. With --firmware-version
// set to kWideMaskVersion, vada-narrow gives the same layout as vada-wide.
dvr::DayListLayout Options::Layout() const {
    return dvr::ChooseDayListLayout(LoginReplyType(), LoginVersion());
}

// An exclusive limit: the Vada kinds carry indexes 0 to 3, a Dvr all that ParseModes accepts.
int Options::ModeLimit() const {
    return kind == DvrKind::Dvr ? dvr::kSearchModeCount : 4;
}

// Accepts one- or two-digit months and days, so "2026-1-5" works too. The year is kept as a byte
// counted from 1970: 2026 becomes 56.
std::optional<dvr::DvrDate> ParseDate(const std::string& text) {
    int y = 0, m = 0, d = 0;
    char tail = 0;
    // The trailing %c catches anything after the day: "2026-01-05x" converts four items instead of
    // three and is refused.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3) return std::nullopt;
    const dvr::DvrDate date{static_cast<uint8_t>(y - 1970), static_cast<uint8_t>(m),
                            static_cast<uint8_t>(d)};
    // The range is tested on `y` because the cast to a byte wraps: 1969 would become 255 and pass
    // for 2225.
    if (y <= 1970 || y > 1970 + 255 || !date.IsValid()) return std::nullopt;
    return date;
}

// The reverse of ParseDate, adding 1970 back and padding with zeros, so the texts sort by date.
std::string FormatDate(const dvr::DvrDate& date) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", 1970 + date.year, date.month, date.day);
    return text;
}

// Builds the table on throwaway targets, since only its descriptions are used and no value is
// stored.
std::string UsageText() {
    Options unused;
    std::string dumpDate;
    return "Usage: dvrsim [options]                 serve the DVR protocol until SIGTERM/SIGINT\n"
           "       dvrsim --list [options]          print the recording set and exit\n"
           "       dvrsim --dump DATE CHANNEL INDEX [options]   write one file to stdout\n"
           "\n" +
           SimulatorOptions(&unused, &dumpDate).Help(kHelpColumn);
}

std::string VersionText() {
    return std::string("dvrsim ") + DVRSIM_VERSION + "\n";
}

// Returns the finished options, or nullopt with the reason in `*error`. The order matters:
// defaults and environment, then the values of the words, then the checks that need several values
// together.
std::optional<Options> ParseOptions(int argc, char** argv, const char* envPassword,
                                    std::string* error) {
    Options o;
    // Set before the table runs, so that --password replaces it when both are given.
    if (envPassword != nullptr) o.password = envPassword;
    auto fail = [&](const std::string& text) -> std::optional<Options> {
        *error = text;
        return std::nullopt;
    };
    std::string date;
    const zelvo::OptionTable table = SimulatorOptions(&o, &date);
    // Leaves out the program name, and copes with argc 0, where the list is empty.
    const auto words =
        table.Read(std::vector<std::string>(argv + std::min(argc, 1), argv + argc), error);
    if (!words) return std::nullopt;
    // --help and --version answer even when a value is wrong.
    if (table.Given(*words, "help")) {
        o.action = Action::Help;
        return o;
    }
    if (table.Given(*words, "version")) {
        o.action = Action::Version;
        return o;
    }
    // Fills `o` and `date`; the checks below rely on it having run.
    if (!table.Take(*words, error)) return std::nullopt;
    const std::vector<std::string>& positional = words->positional;
    // The table takes DATE as the option's own value, which leaves CHANNEL and INDEX as the two
    // positional words: "--dump 2026-01-05 2 0" gives `date` and {"2", "0"}. Tested before --list,
    // so --dump wins when both are given.
    if (table.Given(*words, "dump")) {
        if (positional.size() != 2) return fail("--dump needs DATE CHANNEL INDEX");
        const std::string& channel = positional[0];
        const std::string& index = positional[1];
        const auto day = ParseDate(date);
        if (!day || !ParseNumber(channel, &o.dumpChannel) || !ParseNumber(index, &o.dumpIndex))
            return fail("bad --dump arguments: " + date + " " + channel + " " + index);
        o.dumpDay = *day;
        o.action = Action::Dump;
    } else if (!positional.empty()) {
        // Only --dump has a use for positional words, so a stray one is refused even with --list.
        return fail("unexpected argument: " + positional.front());
    } else if (table.Given(*words, "list")) {
        o.action = Action::List;
    }
    // Checked here and not in the row of --modes, because only now are both the kind and the modes
    // final.
    for (const int mode : o.modes)
        if (mode >= o.ModeLimit()) return fail("this kind carries search modes 0-3 only");
    // Made-up files follow each other from 01:00 with --file-gap seconds between them,
    // plus up to ten minutes of offset; they must end before midnight.
    const uint64_t dayEnd =
        3600 + static_cast<uint64_t>(o.filesPerChannel) * (o.fileDuration + o.fileGap) + 600;
    // The defaults give 3600 + 3 * 360 + 600 = 5280 seconds; with the same duration and gap 228
    // files still fit (86280) and 229 do not (86640). The check is skipped with --recordings,
    // where the files come from a directory and these numbers do not apply.
    if (o.recordings.empty() && dayEnd > 86400)
        return fail("--files-per-channel files of --file-duration seconds do not fit in a day");
    return o;
}

}  // namespace zelvo::dvrsim
