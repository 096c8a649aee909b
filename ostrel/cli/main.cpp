// ostrel-backup: the backup client's engine without windows, for scripts and servers.

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cli_options.h"
#include "ostrel_engine.h"
#include "terminal_view.h"

namespace {

int g_signalPipe[2] = {-1, -1};

void OnSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(g_signalPipe[1], &byte, 1);
}

// SIGINT and SIGTERM reach the event loop as a readable pipe, so that the run stops
// the way a STOP does instead of dying in the middle of a block.
bool CatchStopSignals() {
    if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGINT, &action, nullptr) == 0 && sigaction(SIGTERM, &action, nullptr) == 0;
}

// The engine makes missing folders from an absolute path only: a relative --backup-path
// is taken from the working folder, as a shell user means it.
std::string AbsoluteFolder(const std::string& folder) {
    std::error_code ec;
    std::string path = std::filesystem::absolute(folder, ec).lexically_normal().string();
    if (ec) return folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace ostrel::cli;
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    const auto options = ParseCliOptions(args, &error);
    if (!options) {
        std::fprintf(stderr, "ostrel-backup: %s\n\n%s", error.c_str(), UsageText().c_str());
        return EXIT_USAGE;
    }
    if (options->help) {
        std::fputs(UsageText().c_str(), stdout);
        return EXIT_ALL_DONE;
    }

    // Without TZ the C library looks at /etc/localtime again for every local-time
    // conversion; naming it once keeps the same zone and saves that per file listed.
    setenv("TZ", ":/etc/localtime", 0);
    QCoreApplication app(argc, argv);
    CTerminalView view(*options);
    ostrel::COstrelEngine engine(&view);
    engine.LoadOptions();
    if (options->backupPath) engine.SetBackupPath(AbsoluteFolder(*options->backupPath));
    if (options->ftSpeed) engine.SetFtSpeed(static_cast<uint16_t>(*options->ftSpeed));
    if (!engine.OpenStore()) {
        std::fprintf(stderr, "ostrel-backup: the DVR record store cannot be read\n");
        return EXIT_NO_DVR;
    }
    engine.LoadServers();
    if (!engine.ParseCommandLine(options->commandLine)) return EXIT_NO_DVR;
    std::unique_ptr<QSocketNotifier> stopSignals;
    if (CatchStopSignals()) {
        stopSignals = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
        QObject::connect(stopSignals.get(), &QSocketNotifier::activated, [&view] {
            char drained[16];
            while (read(g_signalPipe[0], drained, sizeof drained) > 0) {
            }
            view.Interrupt();
        });
    }
    view.Run(&engine);
    return app.exec();
}
