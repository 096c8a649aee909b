#pragma once
// The exit statuses of ostrel-backup, and their order for a jobs run (the worst wins).

namespace ostrel::cli {

inline constexpr int EXIT_ALL_DONE = 0;       // every file completed or existed
inline constexpr int EXIT_NOT_ALL_DONE = 1;   // a file canceled, the transfer stopped
inline constexpr int EXIT_USAGE = 2;          // usage error, a channel the DVR lacks
inline constexpr int EXIT_NO_DVR = 3;         // the DVR could not be reached
inline constexpr int EXIT_LOGIN_REFUSED = 4;  // the DVR did not accept the login
inline constexpr int EXIT_NO_RECORDING = 5;   // the span holds no recording

// Rank of a status from best to worst: 0, 5, 1, 3, 4, 2; anything else (a crash) is
// worse still.
constexpr int ExitSeverity(int status) {
    switch (status) {
        case EXIT_ALL_DONE:
            return 0;
        case EXIT_NO_RECORDING:
            return 1;
        case EXIT_NOT_ALL_DONE:
            return 2;
        case EXIT_NO_DVR:
            return 3;
        case EXIT_LOGIN_REFUSED:
            return 4;
        case EXIT_USAGE:
            return 5;
        default:
            return 6;
    }
}

constexpr int WorseExit(int a, int b) {
    return ExitSeverity(b) > ExitSeverity(a) ? b : a;
}

}  // namespace ostrel::cli
