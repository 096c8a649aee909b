// ostrel-backup: the backup client's engine without windows, for scripts and servers.

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli_options.h"
#include "exit_status.h"
#include "jobs.h"
#include "ostrel_engine.h"
#include "terminal_view.h"
#include "verify.h"

namespace {

int g_signalPipe[2] = {-1, -1};

void OnSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(g_signalPipe[1], &byte, 1);
}

// SIGINT and SIGTERM reach the event loop as a readable pipe, so that the run stops
// the way a STOP does instead of dying in the middle of a block.
std::unique_ptr<QSocketNotifier> CatchStopSignals(std::function<void()> onStop) {
    if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return nullptr;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGINT, &action, nullptr) != 0 || sigaction(SIGTERM, &action, nullptr) != 0) {
        return nullptr;
    }
    auto notifier = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [onStop = std::move(onStop)] {
        char drained[16];
        while (read(g_signalPipe[0], drained, sizeof drained) > 0) {
        }
        onStop();
    });
    return notifier;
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

int UsageError(const std::string& error) {
    std::fprintf(stderr, "ostrel-backup: %s\nTry 'ostrel-backup --help'.\n", error.c_str());
    return ostrel::cli::EXIT_USAGE;
}

int RunJobs(int argc, char** argv, const ostrel::cli::CliOptions& options) {
    using namespace ostrel::cli;
    std::vector<Job> jobs;
    std::string error;
    if (!ReadJobsFile(*options.jobsFile, &jobs, &error)) return UsageError(error);
    QCoreApplication app(argc, argv);
    CJobsRunner runner(options, std::move(jobs));
    const auto stopSignals = CatchStopSignals([&runner] { runner.Interrupt(); });
    runner.Run();
    return app.exec();
}

int RunBackup(int argc, char** argv, const ostrel::cli::CliOptions& options) {
    using namespace ostrel::cli;
    // Without TZ the C library looks at /etc/localtime again for every local-time
    // conversion; naming it once keeps the same zone and saves that per file listed.
    setenv("TZ", ":/etc/localtime", 0);
    QCoreApplication app(argc, argv);
    CTerminalView view(options);
    ostrel::COstrelEngine engine(&view);
    engine.LoadOptions();
    if (options.backupPath) engine.SetBackupPath(AbsoluteFolder(*options.backupPath));
    if (options.ftSpeed) engine.SetFtSpeed(static_cast<uint16_t>(*options.ftSpeed));
    if (!engine.OpenStore()) {
        std::fprintf(stderr, "ostrel-backup: the DVR record store cannot be read\n");
        return EXIT_NO_DVR;
    }
    engine.LoadServers();
    if (!engine.ParseCommandLine(view.FirstCommandLine())) return EXIT_NO_DVR;
    const auto stopSignals = CatchStopSignals([&view] { view.Interrupt(); });
    view.Run(&engine);
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace ostrel::cli;
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    const auto options = ParseCliOptions(args, &error);
    if (!options) return UsageError(error);
    if (options->help) {
        std::fputs(UsageText().c_str(), stdout);
        return EXIT_ALL_DONE;
    }
    if (options->version) {
        std::printf("%s\n", VersionText().c_str());
        return EXIT_ALL_DONE;
    }
    if (options->verifyFolder) {
        CRunOutput output(options->json);
        return VerifyFolder(AbsoluteFolder(*options->verifyFolder), &output);
    }
    if (options->jobsFile) return RunJobs(argc, argv, *options);
    return RunBackup(argc, argv, *options);
}
