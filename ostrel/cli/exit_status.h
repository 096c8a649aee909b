#pragma once
// The exit statuses of ostrel-backup, and their order for a jobs run (the worst wins).

#include <csignal>
#include <string>

namespace zelvo::ostrel::cli {

inline constexpr int EXIT_ALL_DONE = 0;       // every file completed or existed
inline constexpr int EXIT_NOT_ALL_DONE = 1;   // a file canceled, the transfer stopped
inline constexpr int EXIT_USAGE = 2;          // usage error, a channel the DVR lacks
inline constexpr int EXIT_NO_DVR = 3;         // the DVR could not be reached
inline constexpr int EXIT_LOGIN_REFUSED = 4;  // the DVR did not accept the login
inline constexpr int EXIT_NO_RECORDING = 5;   // the span holds no recording
inline constexpr int EXIT_NOT_A_DVR = 6;      // the peer at the DVR's address is no DVR

// A run ended early by SIGHUP, SIGINT, SIGPIPE or SIGTERM exits with 128 + the signal's
// number, as a shell reports a process that the signal ended, so scripts that test for
// 130 or 143 keep working; but it ends cleanly (files kept, the manifest closed).
inline constexpr int kInterruptSignals[] = {SIGHUP, SIGINT, SIGPIPE, SIGTERM};

constexpr int ExitForSignal(int signal) {
    return 128 + signal;
}

// "SIGTERM" and the like, for the lines and the manifest.
inline std::string SignalName(int signal) {
    switch (signal) {
        case SIGHUP:
            return "SIGHUP";
        case SIGINT:
            return "SIGINT";
        case SIGPIPE:
            return "SIGPIPE";
        case SIGTERM:
            return "SIGTERM";
        default:
            return "signal " + std::to_string(signal);
    }
}

constexpr bool IsInterruptedExit(int status) {
    for (const int signal : kInterruptSignals) {
        if (status == ExitForSignal(signal)) return true;
    }
    return false;
}

// Rank of a status from best to worst: 0, 5, 1, interrupted (129, 130, 141, 143), 3, 6,
// 4, 2; anything else (a crash) is worse still. A peer that is no DVR is a wrong address:
// worse than one that cannot be reached now, better than wrong credentials. An
// interrupted job did part of its work, as a stopped transfer does.
constexpr int ExitSeverity(int status) {
    if (IsInterruptedExit(status)) return 3;
    switch (status) {
        case EXIT_ALL_DONE:
            return 0;
        case EXIT_NO_RECORDING:
            return 1;
        case EXIT_NOT_ALL_DONE:
            return 2;
        case EXIT_NO_DVR:
            return 4;
        case EXIT_NOT_A_DVR:
            return 5;
        case EXIT_LOGIN_REFUSED:
            return 6;
        case EXIT_USAGE:
            return 7;
        default:
            return 8;
    }
}

constexpr int WorseExit(int a, int b) {
    return ExitSeverity(b) > ExitSeverity(a) ? b : a;
}

}  // namespace zelvo::ostrel::cli
