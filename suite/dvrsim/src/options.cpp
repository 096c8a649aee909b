#include "options.h"

#include <charconv>
#include <cstdio>
#include <ctime>

namespace dvrsim {
namespace {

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
    if (!ParseNumber(digits, &value) || value > UINT64_MAX / factor) return false;
    *out = value * factor;
    return true;
}

bool ParseFault(const std::string& text, Faults* faults) {
    const auto eq = text.find('=');
    const std::string name = text.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : text.substr(eq + 1);
    uint32_t n = 0;
    const bool hasValue = !value.empty() && ParseNumber(value, &n);
    if (eq != std::string::npos && !hasValue) return false;
    if (name == "split-frames" && !hasValue)
        faults->splitFrames = true;
    else if (name == "garbage")
        faults->garbage = hasValue ? static_cast<int>(std::min<uint32_t>(n, 1 << 20)) : 5;
    else if (name == "filler" && !hasValue)
        faults->filler = true;
    else if (name == "wrong-block-number" && hasValue && n > 0)
        faults->wrongBlockNumber = n;
    else if (name == "wrong-block-length" && hasValue && n > 0)
        faults->wrongBlockLength = n;
    else if (name == "drop-data" && hasValue && n > 0)
        faults->dropDataAfter = n;
    else if (name == "close-control" && !hasValue)
        faults->closeControl = true;
    else if (name == "login-delay" && hasValue)
        faults->loginDelayMs = static_cast<int>(std::min<uint32_t>(n, 600000));
    else
        return false;
    return true;
}

bool ParseModes(const std::string& text, std::vector<int>* modes) {
    modes->clear();
    size_t pos = 0;
    while (pos <= text.size()) {
        const size_t comma = std::min(text.find(',', pos), text.size());
        int mode = -1;
        if (!ParseNumber(text.substr(pos, comma - pos), &mode) || mode < 0 ||
            mode >= ostrel::kSearchModeCount)
            return false;
        modes->push_back(mode);
        pos = comma + 1;
    }
    return !modes->empty();
}

}  // namespace

uint16_t Options::LoginReplyType() const {
    return kind == DvrKind::Dvr ? ostrel::DVR_LOGIN_REPLY_DVR : ostrel::DVR_LOGIN_REPLY_VADA;
}

uint32_t Options::LoginVersion() const {
    if (firmwareVersion) return *firmwareVersion;
    switch (kind) {
        case DvrKind::Dvr:
            return 0x02000000;
        case DvrKind::VadaWide:
            return ostrel::kWideMaskVersion;
        case DvrKind::VadaNarrow:
            return ostrel::kWideMaskVersion - 1;
    }
    return 0;
}

ostrel::DayListLayout Options::Layout() const {
    return ostrel::ChooseDayListLayout(LoginReplyType(), LoginVersion());
}

int Options::ModeLimit() const {
    return kind == DvrKind::Dvr ? ostrel::kSearchModeCount : 4;
}

std::optional<ostrel::DvrDate> ParseDate(const std::string& text) {
    int y = 0, m = 0, d = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3) return std::nullopt;
    const ostrel::DvrDate date{static_cast<uint8_t>(y - 1970), static_cast<uint8_t>(m),
                               static_cast<uint8_t>(d)};
    if (y <= 1970 || y > 1970 + 255 || !date.IsValid()) return std::nullopt;
    return date;
}

std::string FormatDate(const ostrel::DvrDate& date) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", 1970 + date.year, date.month, date.day);
    return text;
}

std::string UsageText() {
    return "Usage: dvrsim [options]                 serve the DVR protocol until SIGTERM/SIGINT\n"
           "       dvrsim --list [options]          print the recording set and exit\n"
           "       dvrsim --dump DATE CHANNEL INDEX [options]   write one file to stdout\n"
           "\n"
           "  --port P                 control port (default 6800); data port is P+2\n"
           "  --bind ADDR              IPv4 address to listen on (default 127.0.0.1)\n"
           "  --kind dvr|vada-wide|vada-narrow   DVR kind and day-list layout (default dvr)\n"
           "  --firmware-version N     version in the login reply (default by kind)\n"
           "  --channels N             channel count, 1-32 (default 4)\n"
           "  --user NAME              login user (default admin)\n"
           "  --password TEXT          login password (default $DVRSIM_PASSWORD, else empty)\n"
           "  --seed N                 seed of the made-up recordings (default 1)\n"
           "  --first-day YYYY-MM-DD   first day of the made-up recordings (default 2026-01-05)\n"
           "  --days N                 consecutive days with recordings (default 3)\n"
           "  --files-per-channel N    files per channel and day (default 3)\n"
           "  --file-size BYTES        size of each made-up file, suffix K/M/G (default 200000)\n"
           "  --file-duration S        duration of each made-up file in seconds (default 300)\n"
           "  --modes LIST             search mode indexes of the recordings, e.g. 0,1 (default "
           "0)\n"
           "  --recordings DIR         serve DIR/YYYY-MM-DD/NN[-MASK]/HH_MM_SS-DURATION.avi\n"
           "  --parts N                send every list in at least N parts (default 1)\n"
           "  --fault NAME[=N]         split-frames, garbage[=N], filler, wrong-block-number=N,\n"
           "                           wrong-block-length=N, drop-data=N, close-control,\n"
           "                           login-delay=MS (repeatable)\n"
           "  --log FILE               request log (default standard output)\n"
           "  --help                   this text\n";
}

std::optional<Options> ParseOptions(int argc, char** argv, const char* envPassword,
                                    std::string* error) {
    Options o;
    if (envPassword != nullptr) o.password = envPassword;
    auto fail = [&](const std::string& text) -> std::optional<Options> {
        *error = text;
        return std::nullopt;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string* out) {
            if (i + 1 >= argc) return false;
            *out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--help" || arg == "-h") {
            o.action = Action::Help;
            return o;
        } else if (arg == "--list") {
            o.action = Action::List;
        } else if (arg == "--dump") {
            std::string date, channel, index;
            if (!value(&date) || !value(&channel) || !value(&index))
                return fail("--dump needs DATE CHANNEL INDEX");
            const auto day = ParseDate(date);
            if (!day || !ParseNumber(channel, &o.dumpChannel) || !ParseNumber(index, &o.dumpIndex))
                return fail("bad --dump arguments: " + date + " " + channel + " " + index);
            o.dumpDay = *day;
            o.action = Action::Dump;
        } else if (arg == "--port") {
            if (!value(&v) || !ParseNumber(v, &o.port) || o.port < 1 || o.port > 65533)
                return fail("--port needs a number from 1 to 65533");
        } else if (arg == "--bind") {
            if (!value(&o.bind)) return fail("--bind needs an address");
        } else if (arg == "--kind") {
            if (!value(&v)) return fail("--kind needs a value");
            if (v == "dvr")
                o.kind = DvrKind::Dvr;
            else if (v == "vada-wide")
                o.kind = DvrKind::VadaWide;
            else if (v == "vada-narrow")
                o.kind = DvrKind::VadaNarrow;
            else
                return fail("--kind is dvr, vada-wide or vada-narrow");
        } else if (arg == "--firmware-version") {
            uint32_t version = 0;
            if (!value(&v) || !ParseNumber(v, &version))
                return fail("--firmware-version needs a number");
            o.firmwareVersion = version;
        } else if (arg == "--channels") {
            if (!value(&v) || !ParseNumber(v, &o.channels) || o.channels < 1 ||
                o.channels > ostrel::kMaxChannels)
                return fail("--channels needs a number from 1 to 32");
        } else if (arg == "--user") {
            if (!value(&o.user)) return fail("--user needs a name");
        } else if (arg == "--password") {
            if (!value(&o.password)) return fail("--password needs a value");
        } else if (arg == "--seed") {
            if (!value(&v) || !ParseNumber(v, &o.seed)) return fail("--seed needs a number");
        } else if (arg == "--first-day") {
            const auto day = value(&v) ? ParseDate(v) : std::nullopt;
            if (!day) return fail("--first-day needs YYYY-MM-DD");
            o.firstDay = *day;
        } else if (arg == "--days") {
            if (!value(&v) || !ParseNumber(v, &o.days) || o.days < 0 || o.days > 2000)
                return fail("--days needs a number from 0 to 2000");
        } else if (arg == "--files-per-channel") {
            if (!value(&v) || !ParseNumber(v, &o.filesPerChannel) || o.filesPerChannel < 0 ||
                o.filesPerChannel > 1000)
                return fail("--files-per-channel needs a number from 0 to 1000");
        } else if (arg == "--file-size") {
            if (!value(&v) || !ParseSize(v, &o.fileSize) || o.fileSize < 2544 ||
                o.fileSize > 0xFFFFFFFFull)
                return fail("--file-size needs a size from 2544 to 4294967295 bytes");
        } else if (arg == "--file-duration") {
            if (!value(&v) || !ParseNumber(v, &o.fileDuration) || o.fileDuration < 1 ||
                o.fileDuration > 86400)
                return fail("--file-duration needs seconds from 1 to 86400");
        } else if (arg == "--modes") {
            if (!value(&v) || !ParseModes(v, &o.modes))
                return fail("--modes needs indexes 0-5, e.g. 0,1");
        } else if (arg == "--recordings") {
            if (!value(&o.recordings)) return fail("--recordings needs a folder");
        } else if (arg == "--parts") {
            if (!value(&v) || !ParseNumber(v, &o.parts) || o.parts < 1 || o.parts > 255)
                return fail("--parts needs a number from 1 to 255");
        } else if (arg == "--fault") {
            if (!value(&v) || !ParseFault(v, &o.faults)) return fail("unknown --fault: " + v);
        } else if (arg == "--log") {
            if (!value(&o.logPath)) return fail("--log needs a file");
        } else {
            return fail("unknown option: " + arg);
        }
    }
    for (const int mode : o.modes)
        if (mode >= o.ModeLimit()) return fail("this kind carries search modes 0-3 only");
    // Made-up files follow each other from 01:00 with a minute between them, plus up to
    // ten minutes of offset; they must end before midnight.
    const uint64_t dayEnd =
        3600 + static_cast<uint64_t>(o.filesPerChannel) * (o.fileDuration + 60) + 600;
    if (o.recordings.empty() && dayEnd > 86400)
        return fail("--files-per-channel files of --file-duration seconds do not fit in a day");
    return o;
}

}  // namespace dvrsim
