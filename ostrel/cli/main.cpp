// ostrel-backup: the backup client's engine without windows, for scripts and servers.

#include <QCoreApplication>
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
#include "run_lock.h"
#include "session_params.h"
#include "terminal_view.h"
#include "verify.h"
#include "zelvo/command_line.h"
#include "zelvo/stop_signals.h"

namespace {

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
    return zelvo::UsageError("ostrel-backup", error);
}

int RunJobs(int argc, char** argv, const ostrel::cli::CliOptions& options) {
    using namespace ostrel::cli;
    std::vector<Job> jobs;
    std::string error;
    if (!ReadJobsFile(*options.jobsFile, &jobs, &error)) return UsageError(error);
    QCoreApplication app(argc, argv);
    CJobsRunner runner(options, std::move(jobs));
    // SIGINT and SIGTERM stop the run the way a STOP does, not in the middle of a block.
    const zelvo::StopSignals stopSignals([&runner] { runner.Interrupt(); });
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
    if (options.requestWindow) engine.SetRequestWindow(*options.requestWindow);
    // A file without progress for --timeout is given up, and the run goes on with the next.
    engine.SetBlockTimeout(options.timeoutSeconds);
    if (!engine.OpenStore()) {
        std::fprintf(stderr, "ostrel-backup: the DVR record store cannot be read\n");
        return EXIT_NO_DVR;
    }
    engine.LoadServers();
    if (!engine.ParseCommandLine(view.FirstCommandLine())) return EXIT_NO_DVR;
    // A dry run writes nothing, so it may look while another run copies.
    CRunLock runLock;
    if (!options.dryRun) {
        const std::string folder =
            engine.BackupPath() + "/" + ostrel::SafeFolderName(engine.ServerName());
        std::string message;
        const CRunLock::Result lock = runLock.Acquire(folder, &message);
        if (lock == CRunLock::Result::Busy || lock == CRunLock::Result::Failed) {
            std::fprintf(stderr, "ostrel-backup: %s\n", message.c_str());
            return EXIT_NOT_ALL_DONE;
        }
    }
    const zelvo::StopSignals stopSignals([&view] { view.Interrupt(); });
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
