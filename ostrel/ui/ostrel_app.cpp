/*
 * Runs the backup client's process from its arguments to its exit status. Run answers the help and
 * version options itself and passes everything else to InitInstance, which joins the arguments
 * into one text, takes the single-instance lock and then either hands the text to the running
 * window or shows its own. m_hMutex keeps the lock until ExitInstance releases it, after the
 * window has closed.
 */
#include "ostrel_app.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lang_texts.h"
#include "ostrel_dlg.h"
#include "session_params.h"
#include "zelvo/command_line.h"
#include "zelvo/control_names.h"
#include "zelvo/message_endpoint.h"
#include "zelvo/window_placement.h"

namespace zelvo::ostrel {
namespace {

void PrintUsage() {
    std::printf(
        "Usage: Ostrel /id:ID/product:PRODUCT/sdate:YYYYMMDDhhmmss/edate:YYYYMMDDhhmmss"
        "/ch:CHANNEL/evid:NN\n"
        "\n"
        "The remote backup client of the Zelvo suite: connects to the DVR with the record\n"
        "ID of the suite's store, marks the days with recordings on its calendar and copies\n"
        "the ticked recordings into AVI files under the backup folder. A start date other\n"
        "than 00000000000000 searches that day and ticks the files of the span on channel\n"
        "index CHANNEL in search mode NN by itself.\n"
        "\n"
        "Only one instance runs per user: a second start hands its parameters to the\n"
        "running window, which ends its session and connects to the new DVR.\n"
        "\n"
        "Files: config/RemoteBackup.ini (options and ports) and Language/<code>/RBresource.ini\n"
        "(texts, chosen by Config/zelvo.ini) in the program folder ($ZELVO_APP_DIR overrides\n"
        "it); the store at $STOLVAR_DB. An installed copy keeps them in\n"
        "$XDG_CONFIG_HOME/zelvo (missing ones are read from <prefix>/share/zelvo) and backs up\n"
        "into $XDG_VIDEOS_DIR/Zelvo Backup by default.\n"
        "\n"
        "--help prints this text, --version the version.\n");
}

}  // namespace

bool HandOverCommandLine(const std::string& commandLine) {
    // Finds the endpoint by the caption under which COstrelDlg::ListenForHandOver announces it, so
    // both must use the same constant.
    const auto window = zelvo::FindEndpoint(kMainWindowCaption);
    if (!window) return false;
    zelvo::EndpointBringToFront(*window);
    // The text travels with its terminating zero, as the platform's copy-data does.
    std::string payload = commandLine;
    // std::string does not count its own terminator, so the zero is added: /id:7 is sent as 6
    // bytes.
    payload.push_back('\0');
    zelvo::EndpointSend(*window, zelvo::WM_COPYDATA, 0, 0, payload, -1);
    return true;
}

void UseSystemTimeZoneFile() {
    setenv("TZ", ":/etc/localtime", 0);
}

bool COstrelApp::InitInstance(int argc, char** argv) {
    // Joined before QApplication exists, because Qt removes the options it knows from argv.
    const std::string commandLine = JoinCommandArguments(argc, argv);
    if (commandLine.empty()) {
        std::fprintf(stderr, "%s\n", kNoArgumentText);
        return false;
    }
    switch (m_hMutex.Acquire(kSingleInstanceName)) {
        case zelvo::SingleInstanceLock::Result::ExistedAlready:
            HandOverCommandLine(commandLine);
            return false;
        case zelvo::SingleInstanceLock::Result::Failed:
            // As with a mutex that cannot be made, the program runs without the guard.
            std::fprintf(stderr, "Ostrel: single-instance lock unavailable: %s\n",
                         std::strerror(m_hMutex.LastError()));
            break;
        case zelvo::SingleInstanceLock::Result::Created:
            break;
    }
    // setenv is not thread-safe, so it stays ahead of QApplication, which may start threads.
    UseSystemTimeZoneFile();
    QApplication app(argc, argv);
    // Every window and dialog keeps its whole frame on the screen.
    zelvo::KeepEveryWindowInsideScreen();
    // Every control gets an accessible name from its caption.
    zelvo::NameEveryWindowsControls();
    // Declared after app and so destroyed before it, as widgets must not outlive the QApplication.
    COstrelDlg dialog(commandLine);
    dialog.RunModal();
    return false;
}

// Also runs after a refused start, so Release has to accept a lock that was never taken.
int COstrelApp::ExitInstance() {
    m_hMutex.Release();
    return 0;
}

int COstrelApp::Run(int argc, char** argv) {
    // Answered before anything connects to a display, so that they work on a console,
    // over ssh and in a package build.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        PrintUsage();
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s\n", zelvo::VersionLine("Ostrel").c_str());
        return 0;
    }
    // The result is not needed: each path goes on to ExitInstance, and the status is 0 even when
    // InitInstance refused to start.
    InitInstance(argc, argv);
    return ExitInstance();
}

}  // namespace zelvo::ostrel
