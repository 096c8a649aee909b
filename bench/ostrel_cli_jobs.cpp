// ostrel-backup as users run it, manifest on, against dvrsim on loopback; each figure a
// ratio against a reference measured in the same run, the runs alternating so that a
// change of the machine's load falls on every side:
//  pace    600 one-block files at FT Speed 1: against the pace (600 x 2 intervals) and
//          against bench_dvr_protocol_client doing the same per-file conversation on the
//          same simulator (no hash, no sync);
//  growth  250, 1000 and 4000 one-block files in one channel and day at FT Speed 1: the
//          job's time per step (the file list that each file start asks for is the one
//          part that grows with the job; its bytes are printed);
//  unpaced one file of 256 MiB at FT Speed 0 against libKesh exporting it from the same
//          simulator; with --one-core the benchmark, the simulator and the clients share
//          CPU 0 (a busy host);
//  far     one file of --far-mib MiB (default 2) at FT Speed 0 and 1 through a relay that
//          delays each direction by 25 ms and limits it to 100 Mbit/s, as a fraction of
//          that link's rate.
// Files are timed from the first "completed" line to the last, so that the start-up of
// a process counts on neither side; per file that is (last - first) / (files - 1).
//
//   bench_ostrel_cli_jobs [pace] [growth] [unpaced] [far] [--baseline DIR] [--one-core]
//                         [--rounds N] [--far-mib N]
// --baseline DIR also runs DIR/ostrel-backup (another build, say the one before a
// change) side by side with this build's. Without a section name every one runs but far.

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "delay_relay.h"
#include "dvrsim_process.h"
#include "kesh_export_job.h"
#include "ostrel_engine_env.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr char kWholeDay[] =
    "/id:1/product:DVR/sdate:20260105000000/edate:20260105235959/ch:0/evid:00";

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

struct Run {
    int status = -1;
    double wall = 0;         // the whole process
    double firstToLast = 0;  // from the first "completed" line to the last
    int completed = 0;
    double cpu = 0;  // user + system of the process
};

// Runs `program` with `arguments`, timing each "completed" line of its standard output.
Run RunTimed(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> words;
    std::vector<char*> argv = zelvo::bench::ArgvOf(program, arguments, &words);
    int out[2];
    Run run;
    if (pipe2(out, O_CLOEXEC) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return run;
    }
    Clock::time_point first{};
    Clock::time_point last{};
    std::string pending;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        const auto now = Clock::now();
        pending.append(buffer, static_cast<size_t>(n));
        for (size_t eol; (eol = pending.find('\n')) != std::string::npos;) {
            if (pending.compare(0, 10, "completed ") == 0) {
                if (run.completed++ == 0) first = now;
                last = now;
            }
            pending.erase(0, eol + 1);
        }
    }
    close(out[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.wall = Seconds(Clock::now() - start);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.firstToLast = Seconds(last - first);
    run.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return run;
}

class Bench {
  public:
    Bench(std::string baseline, int rounds) : m_baseline(std::move(baseline)), m_rounds(rounds) {}

    void Pace();
    void Growth();
    void Unpaced();
    void Far(int mebibytes);

  private:
    // The ostrel-backup builds to compare: {label, program}.
    std::vector<std::pair<std::string, std::string>> Clients() const {
        std::vector<std::pair<std::string, std::string>> clients;
        if (!m_baseline.empty()) clients.emplace_back("baseline", m_baseline + "/ostrel-backup");
        clients.emplace_back("this build", (zelvo::test::BinDir() / "ostrel-backup").string());
        return clients;
    }
    // Each run writes into a folder of its own, removed only at the end (or when its
    // files are large): ext4 skips the inodes of files deleted in the last minute when it
    // makes new ones, so removing thousands of small files before a run would make each
    // file that the run creates cost more the more files the run before it had.
    std::string NewFolder() { return m_world.Root() + "/out-" + std::to_string(++m_nFolders); }
    // `window` > 1: ostrel-backup --window (this build only; 1 leaves the option out).
    Run Backup(const std::string& program, const zelvo::dvrsim::testing::DvrsimProcess& dvr,
               int ftSpeed, bool keep = true, int port = 0, int window = 1, bool manifest = true) {
        m_world.UsePort(port != 0 ? port : dvr.Port());
        const std::string out = NewFolder();
        std::vector<std::string> arguments = {"--quiet", "--ft-speed", std::to_string(ftSpeed),
                                              "--backup-path", out};
        if (window > 1) {
            arguments.emplace_back("--window");
            arguments.push_back(std::to_string(window));
        }
        if (!manifest) arguments.emplace_back("--no-manifest");
        arguments.emplace_back(kWholeDay);
        Run run = RunTimed(program, arguments);
        if (!keep) fs::remove_all(out);
        return run;
    }
    Run Minimal(const zelvo::dvrsim::testing::DvrsimProcess& dvr, int files, int ftSpeed) {
        const std::string out = NewFolder();
        fs::create_directories(out);
        return RunTimed((zelvo::test::BinDir() / "bench_dvr_protocol_client").string(),
                        {"--port", std::to_string(dvr.Port()), "--day", "2026-01-05", "--channel",
                         "1", "--files", std::to_string(files), "--ft-speed",
                         std::to_string(ftSpeed), "--out", out});
    }

    zelvo::bench::BenchWorld m_world;
    std::string m_baseline;
    int m_rounds;
    int m_nFolders = 0;
};

// One-block files in one channel and day.
zelvo::dvrsim::testing::DvrsimProcess SmallFiles(int files) {
    return zelvo::dvrsim::testing::DvrsimProcess({"--kind", "vada-wide", "--channels", "1",
                                                  "--days", "1", "--files-per-channel",
                                                  QString::number(files), "--file-size", "3000",
                                                  "--file-duration", "10", "--file-gap", "1"});
}

bool Failed(const Run& run, int files, const std::string& what) {
    if (run.status == 0 && run.completed == files) return false;
    std::printf("%s: run failed (status %d, %d of %d files)\n", what.c_str(), run.status,
                run.completed, files);
    return true;
}

double PerFile(const Run& run) {
    return run.completed > 1 ? run.firstToLast / (run.completed - 1) : run.wall;
}

void Bench::Pace() {
    constexpr int kFiles = 600;
    const zelvo::dvrsim::testing::DvrsimProcess dvr = SmallFiles(kFiles);
    if (!dvr.IsListening()) return;
    const auto clients = Clients();
    std::vector<double> best(clients.size(), 1e9);
    double minimal = 1e9;
    for (int round = 0; round < m_rounds; ++round) {
        for (size_t c = 0; c < clients.size(); ++c) {
            const Run run = Backup(clients[c].second, dvr, 1);
            if (Failed(run, kFiles, "pace, " + clients[c].first)) return;
            best[c] = std::min(best[c], PerFile(run));
        }
        const Run bare = Minimal(dvr, kFiles, 1);
        if (Failed(bare, kFiles, "pace, minimal client")) return;
        minimal = std::min(minimal, PerFile(bare));
    }
    const double pace = 2 * 0.001;
    std::printf(
        "pace: %d one-block files at FT Speed 1, best of %d, per file: pace %.2f ms, "
        "minimal client %.2f ms (pace/minimal %.3f)\n",
        kFiles, m_rounds, pace * 1000, minimal * 1000, pace / minimal);
    for (size_t c = 0; c < clients.size(); ++c) {
        std::printf(
            "pace:   %-10s %.2f ms per file (job %.3f s): pace/job %.3f, minimal/job %.3f "
            "(target >= 0.8)\n",
            clients[c].first.c_str(), best[c] * 1000, best[c] * kFiles, pace / best[c],
            minimal / best[c]);
    }
    if (clients.size() == 2) {
        std::printf("pace:   baseline/this build %.2f\n", best[0] / best[1]);
    }
}

void Bench::Growth() {
    const int sizes[] = {250, 1000, 4000};
    const auto clients = Clients();
    std::vector<std::vector<double>> jobs(clients.size(), std::vector<double>(3, 1e9));
    std::vector<double> minimal(3, 1e9);
    for (int i = 0; i < 3; ++i) {
        const zelvo::dvrsim::testing::DvrsimProcess dvr = SmallFiles(sizes[i]);
        if (!dvr.IsListening()) return;
        for (int round = 0; round < m_rounds; ++round) {
            // The same lists cost the bare client too: its growth is what they cost.
            const Run bare = Minimal(dvr, sizes[i], 1);
            if (Failed(bare, sizes[i], "growth, minimal client")) return;
            minimal[i] = std::min(minimal[i], PerFile(bare) * sizes[i]);
            for (size_t c = 0; c < clients.size(); ++c) {
                // The slowest step of a slow build once only: it takes minutes.
                if (round > 0 && jobs[c][i] > 60) continue;
                const Run run = Backup(clients[c].second, dvr, 1);
                if (Failed(run, sizes[i], "growth, " + clients[c].first)) return;
                jobs[c][i] = std::min(jobs[c][i], PerFile(run) * sizes[i]);
            }
        }
    }
    for (size_t c = 0; c < clients.size(); ++c) {
        std::printf(
            "growth: %-10s FT Speed 1, one channel: 250 files %.3f s, 1000 %.3f s (x%.2f), "
            "4000 %.3f s (x%.2f) (at most x4.4 a step)\n",
            clients[c].first.c_str(), jobs[c][0], jobs[c][1], jobs[c][1] / jobs[c][0], jobs[c][2],
            jobs[c][2] / jobs[c][1]);
    }
    std::printf(
        "growth: %-10s FT Speed 1, one channel: 250 files %.3f s, 1000 %.3f s (x%.2f), "
        "4000 %.3f s (x%.2f)\n",
        "minimal", minimal[0], minimal[1], minimal[1] / minimal[0], minimal[2],
        minimal[2] / minimal[1]);
    for (const int n : sizes) {
        // Each file start asks for the whole list again, in parts of at most 30 entries.
        const long long parts = static_cast<long long>(n) * ((n + 29) / 30);
        std::printf(
            "growth: the file lists asked at each file start of %d files: %lld parts, "
            "%.1f MB in the job\n",
            n, parts, static_cast<double>(parts) * 288 / 1e6);
    }
}

void Bench::Unpaced() {
    const zelvo::dvrsim::testing::DvrsimProcess dvr(
        {"--channels", "1", "--days", "1", "--files-per-channel", "1", "--file-size", "256M"});
    if (!dvr.IsListening()) return;
    const double mb = 256;
    auto clients = Clients();
    // The same build without manifest, and so without the SHA-256 of every byte: the like
    // of libKesh, which hashes nothing.
    clients.emplace_back("no digest", clients.back().second);
    std::vector<double> best(clients.size(), 1e9);
    std::vector<double> cpu(clients.size(), 0);
    double kesh = 1e9;
    for (int round = 0; round < m_rounds; ++round) {
        for (size_t c = 0; c < clients.size(); ++c) {
            const bool manifest = clients[c].first != "no digest";
            const Run run = Backup(clients[c].second, dvr, 0, false, 0, 1, manifest);
            if (Failed(run, 1, "unpaced, " + clients[c].first)) return;
            if (run.wall < best[c]) cpu[c] = run.cpu;
            best[c] = std::min(best[c], run.wall);
        }
        const double k = zelvo::bench::KeshSeconds(dvr.Port(), zelvo::bench::kPassword,
                                                   m_world.Root() + "/kesh");
        if (k < 0) {
            std::printf("unpaced: the libKesh export failed\n");
            return;
        }
        kesh = std::min(kesh, k);
    }
    std::printf("unpaced: 256 MiB at FT Speed 0, best of %d: libKesh %.3f s = %.0f MB/s\n",
                m_rounds, kesh, mb / kesh);
    for (size_t c = 0; c < clients.size(); ++c) {
        std::printf(
            "unpaced:   %-10s %.3f s = %.0f MB/s, %.3f of libKesh's rate (target >= 0.8), "
            "CPU %.3f s\n",
            clients[c].first.c_str(), best[c], mb / best[c], kesh / best[c], cpu[c]);
    }
}

void Bench::Far(int mebibytes) {
    const zelvo::dvrsim::testing::DvrsimProcess dvr({"--channels", "1", "--days", "1",
                                                     "--files-per-channel", "1", "--file-size",
                                                     QString::number(mebibytes) + "M"});
    if (!dvr.IsListening()) return;
    zelvo::dvrsim::relay::RelayOptions options;
    options.targetPort = dvr.Port();
    options.delay = std::chrono::milliseconds(25);
    options.bytesPerSecond = 100e6 / 8;
    zelvo::dvrsim::relay::DelayRelay relay(options);
    std::string error;
    if (!relay.Start(&error)) {
        std::printf("far: the relay did not start: %s\n", error.c_str());
        return;
    }
    const double bytes = mebibytes * 1048576.0;
    auto clients = Clients();
    // The same build again with a window of 32 (targets: >= 0.8 of the link unpaced,
    // >= 0.6 at FT Speed 1, whose cap of one request per 2 ms is 8.2 MB/s).
    clients.emplace_back("window 32", clients.back().second);
    for (const int speed : {0, 1}) {
        for (const auto& [label, program] : clients) {
            const int window = label == "window 32" ? 32 : 1;
            const Run run = Backup(program, dvr, speed, false, relay.Port(), window);
            if (Failed(run, 1, "far, " + label)) return;
            // The whole process, login and search included (a few round trips).
            std::printf(
                "far: %-10s %d MiB over 50 ms / 100 Mbit/s at FT Speed %d: %.2f s, "
                "%.3f of the link\n",
                label.c_str(), mebibytes, speed, run.wall,
                bytes / run.wall / options.bytesPerSecond);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    setenv("TZ", ":/etc/localtime", 0);
    QCoreApplication app(argc, argv);
    std::set<std::string> sections;
    std::string baseline;
    int rounds = 3;
    int farMib = 2;
    bool oneCore = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--baseline" && i + 1 < argc) {
            baseline = argv[++i];
        } else if (a == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--far-mib" && i + 1 < argc) {
            farMib = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--one-core") {
            oneCore = true;
        } else if (a == "pace" || a == "growth" || a == "unpaced" || a == "far") {
            sections.insert(a);
        } else {
            std::fprintf(stderr,
                         "usage: bench_ostrel_cli_jobs [pace] [growth] [unpaced] [far] "
                         "[--baseline DIR] [--one-core] [--rounds N] [--far-mib N]\n");
            return 2;
        }
    }
    if (sections.empty()) sections = {"pace", "growth", "unpaced"};
    if (oneCore) {
        // The first core this process may use (so that taskset picks it), inherited by
        // every process started from here on.
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        sched_getaffinity(0, sizeof allowed, &allowed);
        int first = 0;
        while (first < CPU_SETSIZE && !CPU_ISSET(first, &allowed)) ++first;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        sched_setaffinity(0, sizeof one, &one);
    }
    Bench bench(baseline, rounds);
    if (sections.count("pace")) bench.Pace();
    if (sections.count("growth")) bench.Growth();
    if (sections.count("unpaced")) bench.Unpaced();
    if (sections.count("far")) bench.Far(farMib);
    return 0;
}
