// Kronvel.Client: keeps this computer's clock in step with the suite's time server.

#include <cstdio>
#include <cstring>

#include "main_app.h"
#include "zelvo/command_line.h"

// Looks through all arguments before starting anything, so --version and --help work in any
// position and the first one found wins. Other arguments are not judged here; they go on to the
// client as they are.
int main(int argc, char** argv) {
    // Answered before any library is bound or the application object connects to a
    // display, of which there may be none.
    for (int i = 1; i < argc; ++i) {
        // The comparison is exact and case-sensitive: --Version is not recognised here.
        if (!std::strcmp(argv[i], "--version")) {
            std::printf("%s\n", zelvo::VersionLine("Kronvel.Client").c_str());
            return 0;
        }
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            // This text is printf's format string, so a percent sign added to it must be doubled.
            std::printf(
                "Usage: Kronvel.Client [/show=true]\n"
                "\n"
                "Keeps the system clock in step with the suite's time server\n"
                "(kronvel-timeserver), at start, on Update and every TIMER hours.\n"
                "Settings: Kronvel.ini in the current folder (an installed copy:\n"
                "$XDG_CONFIG_HOME/zelvo/Kronvel.ini), section [CLIENT]:\n"
                "  SERVER=host[:port]  (port 12300 when omitted)\n"
                "  TIMER=hours (0: no schedule)  MIN=seconds  MAX=seconds\n"
                "  SHOW=1 shows the window at start  NTP=1 turns synchronisation off\n"
                "The clock is set only when MIN < |correction| < MAX seconds.\n"
                "Setting the clock needs CAP_SYS_TIME (see kronvel-client.service).\n"
                "Other programs: zelvo-msg post --title \"Kronvel Client\" 0x467 5 shows\n"
                "the window, 0x465 hides it, 0x466 ends the program.\n"
                "Log: $XDG_STATE_HOME/zelvo/scribo.log (rotated by size); run by systemd,\n"
                "the lines also go to standard error, that is the journal.\n"
                "--version prints the version.\n");
            // The single-instance lock is taken only inside RunKronvelClient, so the help can be
            // read while a client is running.
            return 0;
        }
    }
    // The value returned by ExitInstance becomes the process's exit status.
    return zelvo::kronvel::RunKronvelClient(argc, argv);
}
