#pragma once
// The run parameters of Harbex: its key/value command line, the default time span and
// where the texts file lives.

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

namespace zelvo::harbex {

struct HarbexParams {
    std::string name;              // DVR display name (kept, not used)
    std::string ip = "localhost";  // the local machine's loopback host name
    int32_t port = 0;
    std::string user;
    std::string passwd;  // never logged or shown
    int32_t tch = 0;     // channel count as given
    int64_t st = 0;      // span start, seconds since 1970 UTC
    int64_t et = 0;      // span end
    bool setup = false;
    int16_t dateIndex = 0;  // recording of the start day to preselect, from 1
};

// Reads the pairs of the text after the program name. Unknown keys are skipped with
// their value, a later pair overrides an earlier one, a key without value is dropped.
HarbexParams ParseCommandLine(std::string_view text);

// Fills a missing span: no start gives today's local midnight, no end gives 23:59:59 of
// the start's local day. `now` is the current time.
void CompleteDefaultSpan(HarbexParams& params, std::time_t now);

// The password given as "/passwd=-": one line of `in` (its line end dropped), read
// without echo when `in` is a terminal (a prompt then goes to standard error). False
// when nothing could be read.
inline constexpr const char* kPasswordFromInput = "-";
bool ReadPassword(std::FILE* in, std::string* password);

// The number of channel boxes to use for `tch`: 0 to 32.
int ChannelBoxCount(int32_t tch);

// Folder above the program's folder + "/playback.string.ini". The program path is
// scanned from its last character back to its second and cut at the second '/' met;
// with fewer than two the whole path is kept (so the file is not found).
std::string TextsFilePath(std::string_view programPath);

}  // namespace zelvo::harbex
