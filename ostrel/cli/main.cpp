// ostrel-backup: the backup client's engine without windows, for scripts and servers.

#include <QCoreApplication>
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
#include "run_lock.h"
#include "run_output.h"
#include "session_params.h"
#include "stderr_line.h"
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

// Whether the words ask for JSON lines, read before (or without) a successful parse, so
// that a usage error can be told as one.
bool AsksForJson(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg == "--") break;
        if (arg == "--json" || arg == "-json") return true;
    }
    return false;
}

int UsageError(const std::string& error, bool json) {
    using namespace zelvo::ostrel::cli;
    StderrLine(Priority::Error, "ostrel-backup: " + error);
    StderrLine(Priority::Info, "Try 'ostrel-backup --help'.");
    CRunOutput(json).UsageError(error, zelvo::kExitUsageError);
    return zelvo::kExitUsageError;
}

int RunJobs(int argc, char** argv, const zelvo::ostrel::cli::CliOptions& options) {
    using namespace zelvo::ostrel::cli;
    std::vector<Job> jobs;
    std::string error;
    if (!ReadJobsFile(*options.jobsFile, &jobs, &error)) return UsageError(error, options.json);
    QCoreApplication app(argc, argv);
    CJobsRunner runner(options, std::move(jobs));
    // These signals stop the run the way a STOP does, not in the middle of a block.
    const zelvo::StopSignals stopSignals({SIGHUP, SIGINT, SIGPIPE, SIGTERM},
                                         [&runner](int signal) { runner.Interrupt(signal); });
    runner.Run();
    return app.exec();
}

int RunBackup(int argc, char** argv, const zelvo::ostrel::cli::CliOptions& options) {
    using namespace zelvo::ostrel::cli;
    // Without TZ the C library looks at /etc/localtime again for every local-time
    // conversion; naming it once keeps the same zone and saves that per file listed.
    setenv("TZ", ":/etc/localtime", 0);
    QCoreApplication app(argc, argv);
    CTerminalView view(options);
    zelvo::ostrel::COstrelEngine engine(&view);
    engine.Params().LoadOptions();
    if (options.backupPath) engine.Params().SetBackupPath(AbsoluteFolder(*options.backupPath));
    if (options.ftSpeed) engine.Params().SetFtSpeed(static_cast<uint16_t>(*options.ftSpeed));
    if (options.requestWindow) engine.Params().SetRequestWindow(*options.requestWindow);
    // A file without progress for --timeout is given up, and the run goes on with the next.
    engine.Params().SetBlockTimeout(options.timeoutSeconds);
    if (!engine.Params().OpenStore()) {
        StderrLine(Priority::Error, "ostrel-backup: the DVR record store cannot be read");
        return EXIT_NO_DVR;
    }
    engine.Params().LoadServers();
    if (!engine.Params().ParseCommandLine(view.FirstCommandLine())) return EXIT_NO_DVR;
    // A dry run writes nothing, so it may look while another run copies.
    CRunLock runLock;
    if (!options.dryRun) {
        const std::string folder = engine.Params().BackupPath() + "/" +
                                   zelvo::ostrel::SafeFolderName(engine.Params().ServerName());
        std::string message;
        const CRunLock::Result lock = runLock.Acquire(folder, &message);
        if (lock == CRunLock::Result::Busy || lock == CRunLock::Result::Failed) {
            StderrLine(Priority::Error, "ostrel-backup: " + message);
            return EXIT_NOT_ALL_DONE;
        }
    }
    // A closed ssh session (SIGHUP) and a reader of the output that went away (SIGPIPE)
    // end the run as cleanly as Ctrl+C and systemctl stop do.
    const zelvo::StopSignals stopSignals({SIGHUP, SIGINT, SIGPIPE, SIGTERM},
                                         [&view](int signal) { view.Interrupt(signal); });
    view.Run(&engine);
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace zelvo::ostrel::cli;
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    const auto options = ParseCliOptions(args, &error);
    if (!options) return UsageError(error, AsksForJson(args));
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
