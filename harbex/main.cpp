// Harbex: the export tool of the Zelvo suite.

#include <QApplication>
#include <cstdio>
#include <cstring>

#include "harbex_app.h"
#include "window_endpoint.h"
#include "zelvo/command_line.h"
#include "zelvo/command_pairs.h"
#include "zelvo/control_names.h"
#include "zelvo/window_placement.h"

int main(int argc, char** argv) {
    // Answered before anything connects to a display, so that they work on a console.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(zelvo::harbex::HarbexUsage().c_str(), stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s\n", zelvo::VersionLine(zelvo::harbex::kProgramName).c_str());
            return 0;
        }
    }
    // The password leaves the command line as soon as it is read, before anything else
    // runs: every local user can read /proc/PID/cmdline for the whole run.
    const std::string commandLine = zelvo::JoinCommandLine(argc, argv);
    zelvo::WipeCommandValues(argc, argv, "passwd");
    QApplication application(argc, argv);
    QApplication::setApplicationName(zelvo::harbex::kProgramName);
    // Every window and dialog keeps its whole frame on the screen.
    zelvo::KeepEveryWindowInsideScreen();
    // Every control gets an accessible name from its caption.
    zelvo::NameEveryWindowsControls();
    zelvo::harbex::CHarbexApp app;
    return app.Run(commandLine);
}
