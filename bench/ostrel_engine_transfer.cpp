// ostrel-backup against dvrsim on loopback:
//  - transfer rate as a ratio of the pace that the protocol allows (16384 bytes per two
//    pacing intervals), at FT Speed 1 and 10. Runs with N and 2N blocks, best of three
//    each; the difference cancels connect, login and search.
//  - peak RSS of ostrel-backup while it transfers one 2 GiB file.
//   bench_ostrel_engine_transfer [--no-memory]

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dvrsim_process.h"
#include "ostrel_engine_env.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr char kCommandLine[] =
    "/id:1/product:DVR/sdate:20260105000000/edate:20260105235959/ch:0/evid:00";

struct RunResult {
    int status = -1;
    double seconds = 0;
    long maxRssKb = 0;
};

RunResult RunBackup(const std::vector<std::string>& arguments) {
    const std::string program = (zelvo::test::BinDir() / "ostrel-backup").string();
    std::vector<std::string> all{program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    RunResult result;
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        return result;
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.maxRssKb = usage.ru_maxrss;
    posix_spawn_file_actions_destroy(&actions);
    return result;
}

// One transfer of a single file of `blocks` blocks at `speed`; seconds, or -1.
double TimedTransfer(const engine_bench::BenchWorld& world, uint64_t bytes, int speed) {
    dvrsim::DvrsimProcess dvr({"--channels", "1", "--days", "1", "--files-per-channel", "1",
                               "--file-size", QString::number(bytes)});
    if (!dvr.IsListening()) return -1;
    world.UsePort(dvr.Port());
    const std::string out =
        world.Root() + "/out-" + std::to_string(bytes) + "-" + std::to_string(speed);
    const RunResult run = RunBackup(
        {"--quiet", "--ft-speed", std::to_string(speed), "--backup-path", out, kCommandLine});
    std::filesystem::remove_all(out);
    return run.status == 0 ? run.seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const bool memory = !(argc > 1 && std::strcmp(argv[1], "--no-memory") == 0);
    engine_bench::BenchWorld world;

    std::printf(
        "transfer rate of ostrel-backup vs the protocol's pace (16384 B per 2 intervals)\n");
    for (const int speed : {1, 10}) {
        const uint64_t blocks = speed == 1 ? 1000 : 150;
        double small = 1e9;
        double large = 1e9;
        for (int round = 0; round < 3; ++round) {  // best of three, alternating
            const double s = TimedTransfer(world, blocks * 16384, speed);
            const double l = TimedTransfer(world, 2 * blocks * 16384, speed);
            if (s < 0 || l < 0) small = -1;
            if (small >= 0) {
                small = std::min(small, s);
                large = std::min(large, l);
            }
        }
        if (small < 0 || large <= small) {
            std::printf("  FT Speed %2d: run failed\n", speed);
            continue;
        }
        const double rate = static_cast<double>(blocks * 16384) / (large - small);
        const double pace = 16384.0 / (2.0 * speed / 1000.0);
        std::printf("  FT Speed %2d: %.0f KB/s of %.0f KB/s allowed, ratio %.3f\n", speed,
                    rate / 1024, pace / 1024, rate / pace);
    }

    if (memory) {
        dvrsim::DvrsimProcess dvr(
            {"--channels", "1", "--days", "1", "--files-per-channel", "1", "--file-size", "2G"});
        if (!dvr.IsListening()) return 1;
        world.UsePort(dvr.Port());
        const std::string out = world.Root() + "/out-2g";
        const RunResult run =
            RunBackup({"--quiet", "--ft-speed", "0", "--backup-path", out, kCommandLine});
        uint64_t written = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(out)) {
            if (entry.is_regular_file()) written += entry.file_size();
        }
        std::filesystem::remove_all(out);
        std::printf(
            "peak RSS of ostrel-backup transferring a 2 GiB file (FT Speed 0): %.1f MB "
            "(limit 40 MB, ratio %.3f), %.1f s, %llu bytes written, status %d\n",
            run.maxRssKb / 1024.0, run.maxRssKb / 1024.0 / 40.0, run.seconds,
            static_cast<unsigned long long>(written), run.status);
    }
    return 0;
}
