// Whole transfer jobs of the backup engine against dvrsim on loopback, so that what each
// file costs shows (one file timed alone, or differences of two runs, would cancel it):
//  - 600 one-block files at FT Speed 1: the job's wall time against the pace that the
//    protocol allows for it (600 x 2 intervals of 1 ms); target >= 0.5, goal >= 0.8;
//  - growth: a job of 1000 small files against one of 250 (at most 4.4x);
//  - unpaced (FT Speed 0) 256 MiB and 1 GiB: ostrel-backup (with and without the SHA-256
//    of its manifest) against libKesh exporting the same file from the same simulator, as
//    rates; target >= 0.8 of libKesh's;
//  - peak RSS of ostrel-backup while it transfers one 2 GiB file (skip: --no-memory).
// The jobs run the engine in this process with the application's event loop, as
// ostrel-backup does, timed from TRANSFER to the end of the job.
//   bench_ostrel_engine_transfer [--no-jobs] [--no-large] [--no-memory]

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dvrsim_process.h"
#include "kesh_export_job.h"
#include "null_engine_view.h"
#include "ostrel_engine.h"
#include "ostrel_engine_env.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr char kWholeDay[] =
    "/id:1/product:DVR/sdate:20260105000000/edate:20260105235959/ch:0/evid:00";

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Runs one job: search, TRANSFER, and waits for its end.
class JobView final : public zelvo::ostrel::NullEngineView {
  public:
    void OnEvent(const zelvo::ostrel::EngineEvent& event) override {
        if (const auto* s = std::get_if<zelvo::ostrel::StateChanged>(&event)) {
            const int state = s->usable.state;
            if (state == zelvo::ostrel::STATE_QUEUE_EMPTY ||
                state == zelvo::ostrel::STATE_TRANSFER_ENDED ||
                (state == zelvo::ostrel::STATE_IDLE && started)) {
                ended = Clock::now();
                endState = state;
                if (loop) loop->quit();
            }
        } else if (std::holds_alternative<zelvo::ostrel::SearchEnded>(event)) {
            searched = true;
            if (loop) loop->quit();
        } else if (const auto* file = std::get_if<zelvo::ostrel::FileEnded>(&event)) {
            if (file->outcome == zelvo::ostrel::FileOutcome::Completed) ++completed;
        }
    }
    zelvo::ostrel::Answer Ask(const zelvo::ostrel::Question& question) override {
        if (question.kind != zelvo::ostrel::QuestionKind::TakeFile) {
            std::fprintf(stderr, "question %d\n", static_cast<int>(question.kind));
        }
        return zelvo::ostrel::Answer::Yes;
    }

    QEventLoop* loop = nullptr;
    bool searched = false;
    bool started = false;
    int completed = 0;
    int endState = 0;
    Clock::time_point ended;
};

void WriteSettings(const zelvo::bench::BenchWorld& world, int port, int ftSpeed,
                   const std::string& backup) {
    std::ofstream(world.Root() + "/app/config/RemoteBackup.ini")
        << "[OPTION]\nBackup Path=" << backup << "\nFT Speed=" << ftSpeed << "\n[PORT]\n1=" << port
        << "\n";
}

// Seconds of a job of every file of the simulator's day at `ftSpeed`, or -1.
double EngineJob(const zelvo::bench::BenchWorld& world,
                 const zelvo::dvrsim::testing::DvrsimProcess& dvr, int ftSpeed, int expectedFiles) {
    if (!dvr.IsListening()) {
        std::fprintf(stderr, "dvrsim: %s\n", dvr.ErrorText().c_str());
        return -1;
    }
    const std::string backup = world.Root() + "/backup";
    std::filesystem::remove_all(backup);
    WriteSettings(world, dvr.Port(), ftSpeed, backup);
    JobView view;
    QEventLoop loop;
    view.loop = &loop;
    zelvo::ostrel::COstrelEngine engine(&view);
    engine.Params().LoadOptions();
    if (!engine.Params().OpenStore()) return -1;
    engine.Params().LoadServers();
    engine.Params().ParseCommandLine(kWholeDay);
    engine.SetUiState(zelvo::ostrel::STATE_IDLE);
    engine.OpenSession(engine.Params().Address(), engine.Params().Port(),
                       engine.Params().Channel());
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(60000);
    if (!view.searched) loop.exec();
    if (!view.searched) {
        std::fprintf(stderr, "the search did not end (state %d, %d files)\n", engine.UiState(),
                     engine.FileCount());
        return -1;
    }
    guard.start(600000);
    view.started = true;
    const auto start = Clock::now();
    engine.ModelsForWidgets().channelTree->CheckAll(
        1);  // every channel's files, not only the start channel's
    engine.OnTransfer();
    if (view.endState == 0) loop.exec();
    const double seconds = Seconds(view.ended - start);
    if (view.completed != expectedFiles) {
        std::fprintf(stderr, "job ended in state %d with %d of %d files\n", view.endState,
                     view.completed, expectedFiles);
        return -1;
    }
    return seconds;
}

// One-block files, `files` in all, spread over `channels` channels (32 at most).
zelvo::dvrsim::testing::DvrsimProcess SmallFiles(int files, int channels = 1) {
    return zelvo::dvrsim::testing::DvrsimProcess(
        {"--kind", "vada-wide", "--channels", QString::number(channels), "--days", "1",
         "--files-per-channel", QString::number(files / channels), "--file-size", "3000",
         "--file-duration", "10"});
}

struct RunResult {
    int status = -1;
    double seconds = 0;
    long maxRssKb = 0;
};

RunResult RunBackup(const std::vector<std::string>& arguments) {
    const std::string program = (zelvo::test::BinDir() / "ostrel-backup").string();
    std::vector<std::string> words;
    std::vector<char*> argv = zelvo::bench::ArgvOf(program, arguments, &words);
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
    result.seconds = Seconds(Clock::now() - start);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.maxRssKb = usage.ru_maxrss;
    posix_spawn_file_actions_destroy(&actions);
    return result;
}

// Seconds of ostrel-backup --ft-speed 0 copying the simulator's one file, or -1.
double BackupSeconds(const zelvo::bench::BenchWorld& world,
                     const zelvo::dvrsim::testing::DvrsimProcess& dvr, bool manifest) {
    world.UsePort(dvr.Port());
    const std::string out = world.Root() + "/out-unpaced";
    std::vector<std::string> arguments{"--quiet", "--ft-speed", "0", "--backup-path", out};
    if (!manifest) arguments.push_back("--no-manifest");
    arguments.push_back(kWholeDay);
    const RunResult run = RunBackup(arguments);
    std::filesystem::remove_all(out);
    return run.status == 0 ? run.seconds : -1;
}

double KeshSeconds(const zelvo::bench::BenchWorld& world,
                   const zelvo::dvrsim::testing::DvrsimProcess& dvr) {
    return zelvo::bench::KeshSeconds(dvr.Port(), zelvo::bench::kPassword,
                                     world.Root() + "/kesh-out");
}

void PaceAndGrowth(const zelvo::bench::BenchWorld& world) {
    {
        const int files = 600;
        const zelvo::dvrsim::testing::DvrsimProcess dvr = SmallFiles(files);
        const double pace = files * 2 * 0.001;
        double best = 1e9;
        for (int round = 0; round < 3; ++round) {
            const double job = EngineJob(world, dvr, 1, files);
            if (job < 0) {
                std::printf("600 one-block files at FT Speed 1: run failed\n");
                return;
            }
            best = std::min(best, job);
        }
        std::printf(
            "600 one-block files at FT Speed 1, best of 3: job %.3f s, pace %.3f s, "
            "pace/job %.3f (target >= 0.5, goal >= 0.8), %.2f ms per file\n",
            best, pace, pace / best, best / files * 1000);
    }
    // In one channel the file list that each file start asks for grows with the job; in
    // channels of 31 files it stays the same.
    struct Growth {
        int speed;
        int channels[2];
    };
    for (const Growth& g : {Growth{1, {1, 1}}, Growth{0, {1, 1}}, Growth{1, {8, 32}}}) {
        const int speed = g.speed;
        double times[2] = {1e9, 1e9};
        const int sizes[2] = {g.channels[0] == 1 ? 250 : 248, g.channels[0] == 1 ? 1000 : 992};
        for (int i = 0; i < 2; ++i) {
            const zelvo::dvrsim::testing::DvrsimProcess dvr = SmallFiles(sizes[i], g.channels[i]);
            for (int round = 0; round < 3; ++round) {
                const double job = EngineJob(world, dvr, speed, sizes[i]);
                if (job < 0) {
                    std::printf("growth at FT Speed %d: run failed\n", speed);
                    return;
                }
                times[i] = std::min(times[i], job);
            }
        }
        std::printf(
            "growth at FT Speed %d, %s, best of 3: %d files %.3f s, %d files %.3f s, "
            "ratio %.2f (at most 4.4)\n",
            speed, g.channels[0] == 1 ? "one channel" : "31 files per channel", sizes[0], times[0],
            sizes[1], times[1], times[1] / times[0]);
    }
}

void Unpaced(const zelvo::bench::BenchWorld& world) {
    for (const char* size : {"256M", "1G"}) {
        const zelvo::dvrsim::testing::DvrsimProcess dvr(
            {"--channels", "1", "--days", "1", "--files-per-channel", "1", "--file-size", size});
        if (!dvr.IsListening()) return;
        const double mb = std::strcmp(size, "1G") == 0 ? 1024 : 256;
        double ostrel = 1e9;
        double bare = 1e9;  // without the manifest's SHA-256, which libKesh does not make
        double kesh = 1e9;
        for (int round = 0; round < 3; ++round) {  // alternating, best of each
            const double o = BackupSeconds(world, dvr, true);
            const double b = BackupSeconds(world, dvr, false);
            const double k = KeshSeconds(world, dvr);
            if (o < 0 || b < 0 || k < 0) {
                std::printf("unpaced %s: run failed (ostrel-backup %.1f, %.1f, libKesh %.1f)\n",
                            size, o, b, k);
                return;
            }
            ostrel = std::min(ostrel, o);
            bare = std::min(bare, b);
            kesh = std::min(kesh, k);
        }
        std::printf(
            "unpaced %s, best of 3: libKesh %.2f s = %.1f MB/s; ostrel-backup --ft-speed 0 "
            "%.2f s = %.1f MB/s, ratio %.3f; with --no-manifest %.2f s = %.1f MB/s, ratio %.3f "
            "(target >= 0.8)\n",
            size, kesh, mb / kesh, ostrel, mb / ostrel, kesh / ostrel, bare, mb / bare,
            kesh / bare);
    }
}

void PeakMemory(const zelvo::bench::BenchWorld& world) {
    zelvo::dvrsim::testing::DvrsimProcess dvr(
        {"--channels", "1", "--days", "1", "--files-per-channel", "1", "--file-size", "2G"});
    if (!dvr.IsListening()) return;
    world.UsePort(dvr.Port());
    const std::string out = world.Root() + "/out-2g";
    const RunResult run =
        RunBackup({"--quiet", "--ft-speed", "0", "--backup-path", out, kWholeDay});
    uint64_t written = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(out)) {
        if (entry.is_regular_file()) written += entry.file_size();
    }
    std::filesystem::remove_all(out);
    std::printf(
        "peak RSS of ostrel-backup transferring a 2 GiB file (FT Speed 0): %.1f MB "
        "(limit 40 MB, ratio %.3f), %.1f s, %llu bytes written, status %d\n",
        static_cast<double>(run.maxRssKb) / 1024.0,
        static_cast<double>(run.maxRssKb) / 1024.0 / 40.0, run.seconds,
        static_cast<unsigned long long>(written), run.status);
}

}  // namespace

int main(int argc, char** argv) {
    // The local zone named once, as ostrel-backup does (see its main()).
    setenv("TZ", ":/etc/localtime", 0);
    QCoreApplication app(argc, argv);
    bool memory = true;
    bool large = true;
    bool jobs = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-memory") == 0) memory = false;
        if (std::strcmp(argv[i], "--no-large") == 0) large = false;
        if (std::strcmp(argv[i], "--no-jobs") == 0) jobs = false;
    }
    zelvo::bench::BenchWorld world;
    if (jobs) PaceAndGrowth(world);
    if (large) Unpaced(world);
    if (memory) PeakMemory(world);
    return 0;
}
