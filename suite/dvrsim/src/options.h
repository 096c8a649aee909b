#pragma once
// The command line of dvrsim (documented in the README and by --help).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dvr_protocol.h"

namespace dvrsim {

enum class DvrKind { Dvr, VadaWide, VadaNarrow };
enum class Action { Serve, List, Dump, Help };

struct Faults {
    bool splitFrames = false;
    int garbage = 0;  // bytes before every frame
    bool filler = false;
    uint32_t wrongBlockNumber = 0;  // 0 = off
    uint32_t wrongBlockLength = 0;
    uint32_t dropDataAfter = 0;
    bool closeControl = false;
    int loginDelayMs = 0;
};

struct Options {
    Action action = Action::Serve;
    int port = 6800;
    std::string bind = "127.0.0.1";
    DvrKind kind = DvrKind::Dvr;
    std::optional<uint32_t> firmwareVersion;
    int channels = 4;
    std::string user = "admin";
    std::string password;
    uint64_t seed = 1;
    ostrel::DvrDate firstDay{56, 1, 5};  // 2026-01-05
    int days = 3;
    int filesPerChannel = 3;
    uint64_t fileSize = 200000;
    uint32_t fileDuration = 300;
    std::vector<int> modes{0};
    std::string recordings;
    int parts = 1;
    Faults faults;
    std::string logPath;
    // --dump DATE CHANNEL INDEX
    ostrel::DvrDate dumpDay;
    int dumpChannel = 0;
    int dumpIndex = 0;

    uint16_t LoginReplyType() const;
    uint32_t LoginVersion() const;
    ostrel::DayListLayout Layout() const;
    int ModeLimit() const;  // modes the kind carries: 6 for a DVR, 4 for VADA
};

// Parses argv[1..]; nullopt with `error` set on a bad command line. `envPassword` is
// the value of DVRSIM_PASSWORD (or null).
std::optional<Options> ParseOptions(int argc, char** argv, const char* envPassword,
                                    std::string* error);
std::string UsageText();

// "YYYY-MM-DD" <-> date.
std::optional<ostrel::DvrDate> ParseDate(const std::string& text);
std::string FormatDate(const ostrel::DvrDate& date);

}  // namespace dvrsim
