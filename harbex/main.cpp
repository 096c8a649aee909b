// Harbex: the export tool of the Zelvo suite.

#include <QApplication>
#include <cstdio>
#include <cstring>

#include "harbex_app.h"
#include "window_endpoint.h"
#include "zelvo/command_pairs.h"
#include "zelvo/window_placement.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(harbex::HarbexUsage().c_str(), stdout);
            return 0;
        }
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(harbex::kProgramName);
    // Every window and dialog keeps its whole frame on the screen.
    zelvo::KeepEveryWindowInsideScreen();
    harbex::CHarbexApp app;
    return app.Run(zelvo::JoinCommandLine(argc, argv));
}
