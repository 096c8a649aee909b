#pragma once
// The exit statuses of ostrel-backup, and their order for a jobs run (the worst wins).

namespace ostrel::cli {

inline constexpr int EXIT_ALL_DONE = 0;       // every file completed or existed
inline constexpr int EXIT_NOT_ALL_DONE = 1;   // a file canceled, the transfer stopped
inline constexpr int EXIT_USAGE = 2;          // usage error, a channel the DVR lacks
inline constexpr int EXIT_NO_DVR = 3;         // the DVR could not be reached
inline constexpr int EXIT_LOGIN_REFUSED = 4;  // the DVR did not accept the login
inline constexpr int EXIT_NO_RECORDING = 5;   // the span holds no recording
inline constexpr int EXIT_NOT_A_DVR = 6;      // the peer at the DVR's address is no DVR

// Rank of a status from best to worst: 0, 5, 1, 3, 6, 4, 2; anything else (a crash) is
// worse still. A peer that is no DVR is a wrong address: worse than one that cannot be
// reached now, better than wrong credentials.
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
        case EXIT_NOT_A_DVR:
            return 4;
        case EXIT_LOGIN_REFUSED:
            return 5;
        case EXIT_USAGE:
            return 6;
        default:
            return 7;
    }
}

constexpr int WorseExit(int a, int b) {
    return ExitSeverity(b) > ExitSeverity(a) ? b : a;
}

}  // namespace ostrel::cli
