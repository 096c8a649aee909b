// Pixmute: blurs rectangles on a captured image, prints it or saves it.

#include <QApplication>
#include <cstdio>
#include <cstring>

#include "pixmute_app.h"
#include "zelvo/command_line.h"
#include "zelvo/command_pairs.h"
#include "zelvo/control_names.h"
#include "zelvo/window_placement.h"

namespace {

void Usage() {
    std::printf(
        "Usage: Pixmute [/path=IMAGE] [/save=SUGGESTED]\n"
        "\n"
        "Shows IMAGE fitted to the screen; drag rectangles over it to blur them.\n"
        "  path   the image to open (looked for 5 times, 300 ms apart, while it is written)\n"
        "  save   the name first offered when saving; its file name names the print job\n"
        "\n"
        "The values of path and save run to the next /path= or /save=, or to the end:\n"
        "  Pixmute /path=/home/me/shot.jpg /save=/home/me/out/shot_b.jpg\n"
        "Other keys end at a space, '/' or '='; a value longer than 259 characters is refused.\n"
        "Drag to blur a rectangle; with Shift held (or \"Fill black\" from the image's context\n"
        "menu) it is filled with black instead.\n"
        "Only one instance runs: a second start brings the first one's window forward.\n"
        "--version prints the version. Exit status: 0 done, 2 command line refused.\n");
}

}  // namespace

int main(int argc, char** argv) {
    // Answered before the application object exists: it connects to the display, and
    // there may be none (a terminal over ssh, a package build).
    if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        Usage();
        return 0;
    }
    if (argc == 2 && !std::strcmp(argv[1], "--version")) {
        std::printf("%s\n", zelvo::VersionLine("Pixmute").c_str());
        return 0;
    }
    QApplication app(argc, argv);
    // Every window and dialog keeps its whole frame on the screen.
    zelvo::KeepEveryWindowInsideScreen();
    // Every control gets an accessible name from its caption.
    zelvo::NameEveryWindowsControls();
    zelvo::pixmute::CPixmuteApp theApp(QCoreApplication::applicationName().toStdString());
    return theApp.InitInstance(zelvo::JoinCommandLine(argc, argv));
}
