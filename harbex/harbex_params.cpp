#include "harbex_params.h"

#include <termios.h>
#include <unistd.h>

#include "zelvo/command_pairs.h"
#include "zelvo/numbers.h"

namespace zelvo::harbex {
namespace {

// Breaks `when` into local calendar time; false when that fails or the year is before 1900.
bool LocalDay(std::time_t when, std::tm* out) {
    return localtime_r(&when, out) != nullptr && out->tm_year >= 0;
}

std::time_t AtTimeOfDay(std::tm day, int hour, int minute, int second) {
    day.tm_hour = hour;
    day.tm_min = minute;
    day.tm_sec = second;
    day.tm_isdst = -1;  // the system decides whether daylight saving applies
    return std::mktime(&day);
}

}  // namespace

HarbexParams ParseCommandLine(std::string_view text) {
    HarbexParams params;
    for (const auto& [key, value] : zelvo::SplitCommandPairs(text)) {
        if (key == "name") {
            params.name = value;
        } else if (key == "ip") {
            params.ip = value;
        } else if (key == "port") {
            params.port = zelvo::ParseLeadingInt32(value);
        } else if (key == "user") {
            params.user = value;
        } else if (key == "passwd") {
            params.passwd = value;
        } else if (key == "tch") {
            params.tch = zelvo::ParseLeadingInt32(value);
        } else if (key == "st") {
            params.st = zelvo::ParseLeadingInt32(value);  // read as 32 bits, widened with sign
        } else if (key == "et") {
            params.et = zelvo::ParseLeadingInt32(value);
        } else if (key == "setup") {
            params.setup = true;  // any value, "0" included
        } else if (key == "dateIndex") {
            // Keeps the low 16 bits as a signed number: 65537 becomes 1 and 40000 becomes -25536.
            params.dateIndex = static_cast<int16_t>(zelvo::ParseLeadingInt32(value) & 0xFFFF);
        }
        // "avi" and every other key: skipped with its value.
    }
    return params;
}

void CompleteDefaultSpan(HarbexParams& params, std::time_t now) {
    std::tm day{};
    if (params.st == 0 && LocalDay(now, &day)) params.st = AtTimeOfDay(day, 0, 0, 0);
    // Works from params.st after the line above may have filled it, so a given start of yesterday
    // ends yesterday, not today. If the day cannot be broken down, et stays 0.
    if (params.et == 0 && LocalDay(static_cast<std::time_t>(params.st), &day)) {
        params.et = AtTimeOfDay(day, 23, 59, 59);
    }
}

bool ReadPassword(std::FILE* in, std::string* password) {
    const int fd = ::fileno(in);
    termios saved{};
    const bool terminal = fd >= 0 && ::isatty(fd) && ::tcgetattr(fd, &saved) == 0;
    if (terminal) {
        std::fputs("Harbex: DVR password: ", stderr);
        // Echo is cleared in a copy, so that `saved` can restore the terminal once the line is
        // read.
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    std::string line;
    // Tells an empty line from the end of input: a lone line end gives true and an empty password,
    // immediate EOF gives false and leaves *password untouched.
    bool any = false;
    for (int c = std::fgetc(in); c != EOF; c = std::fgetc(in)) {
        any = true;
        if (c == '\n') break;
        line += static_cast<char>(c);
    }
    if (terminal) {
        ::tcsetattr(fd, TCSAFLUSH, &saved);
        std::fputc('\n', stderr);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!any) return false;
    *password = std::move(line);
    return true;
}

int ChannelBoxCount(int32_t tch) {
    if (tch < 0) return 0;
    return tch > 32 ? 32 : tch;
}

std::string TextsFilePath(std::string_view programPath) {
    std::string folder(programPath);
    int met = 0;
    // For "/opt/harbex/bin/harbex" the second '/' met is the one before "bin", which gives
    // "/opt/harbex". Index 0 is not tested, so "/bin/harbex" meets one '/' and stays whole.
    for (size_t i = programPath.size(); i-- > 1;) {
        if (programPath[i] == '/' && ++met == 2) {
            folder = std::string(programPath.substr(0, i));
            break;
        }
    }
    return folder + "/playback.string.ini";
}

}  // namespace zelvo::harbex
