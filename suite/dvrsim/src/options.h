#pragma once
// The command line of dvrsim (documented in the README and by --help).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dvr_protocol.h"

namespace zelvo::dvrsim {

enum class DvrKind { Dvr, VadaWide, VadaNarrow };
enum class Action { Serve, List, Dump, Help, Version };

struct Faults {
    bool splitFrames = false;
    int garbage = 0;  // bytes before every frame
    bool filler = false;
    uint32_t wrongBlockNumber = 0;  // 0 = off
    uint32_t wrongBlockLength = 0;
    uint32_t dropDataAfter = 0;
    bool closeControl = false;
    int loginDelayMs = 0;
    // Hostile peers: faults that last, so that a client must give up by itself.
    bool shortBlocks = false;        // every block one byte short
    bool emptyBlocks = false;        // every block without payload
    bool wrongBlockNumbers = false;  // every block with another number
    uint32_t shortFile = 0;          // the file info announces this many bytes more
    bool endlessDayList = false;     // day list parts without a last part, without end
    bool endlessFileList = false;    // file list parts likewise
    bool repeatFileInfo = false;     // every file info is sent twice
    // A slow DVR or link that a client must ride out.
    uint32_t lateBlock = 0;    // the first answer to this block waits lateBlockMs (0 = off)
    uint32_t lateBlockMs = 0;  // meanwhile the requests queue up, and each one is answered
    uint32_t latencyMs = 0;    // every frame goes out this much later, in order (0 = off)
    bool unevenParts = false;  // list parts after the first are numbered 2, 4, 6, ...
    // Dates and times that are none.
    uint32_t badFileTime = 0;  // the file of this index + 1 is listed at 255:255:255 (0 = off)
    bool badInfoTime = false;  // every file info gives the start 255:255:255
    bool badListDay = false;   // every file list names month 13 of its day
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
    dvr::DvrDate firstDay{56, 1, 5};  // 2026-01-05
    int days = 3;
    int filesPerChannel = 3;
    uint64_t fileSize = 200000;
    uint32_t fileDuration = 300;
    uint32_t fileGap = 60;  // seconds between one made-up file's end and the next one's start
    std::vector<int> modes{0};
    std::string recordings;
    int parts = 1;
    Faults faults;
    std::string logPath;
    // --dump DATE CHANNEL INDEX
    dvr::DvrDate dumpDay;
    int dumpChannel = 0;
    int dumpIndex = 0;

    uint16_t LoginReplyType() const;
    uint32_t LoginVersion() const;
    dvr::DayListLayout Layout() const;
    int ModeLimit() const;  // modes the kind carries: 6 for a DVR, 4 for VADA
};

// Parses argv[1..]; nullopt with `error` set to one line on a bad command line.
// `envPassword` is the value of DVRSIM_PASSWORD (or null).
std::optional<Options> ParseOptions(int argc, char** argv, const char* envPassword,
                                    std::string* error);
std::string UsageText();
// The line of --version.
std::string VersionText();

// "YYYY-MM-DD" <-> date.
std::optional<dvr::DvrDate> ParseDate(const std::string& text);
std::string FormatDate(const dvr::DvrDate& date);

}  // namespace zelvo::dvrsim
