// The backup client's main window as a user feels it during long jobs, offscreen against
// dvrsim on loopback (32 channels, one-block files, every channel ticked, FT Speed 1):
//  - an idle connected window: wake-ups per second of all its threads (from the
//    context-switch counters in /proc) and its CPU share; targets < 2/s and < 0.05 %;
//  - jobs of 3200, 12800 and 32,000 files: the job's time and files per second; the
//    growth 12800 against 3200 (at most 4.4x) and 32,000 against 3200 (at most 11x);
//  - while the 32,000-file job runs, the answer to a ping on the window's message socket
//    every 20 ms: median (target < 5 ms) and p99 (target < 50 ms); peak RSS;
//  - an arrow key in the channel tree with all 32 channels open (32,033 rows), each key
//    handled and painted: median and p99 (target < 5 ms); 1003 keys queued at once.
//   bench_ostrel_ui_job [--files-per-channel N ...]   (default 100 400 1000)

#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "channel_tree_ctrl.h"
#include "dvrsim_process.h"
#include "lang_texts.h"
#include "ostrel_dlg.h"
#include "ostrel_engine.h"
#include "ostrel_ids.h"
#include "zelvo/message_box.h"
#include "zelvo/message_endpoint.h"
#include "zelvo/paths.h"

namespace {

using Clock = std::chrono::steady_clock;
// Sets the simulator's channel count and also the number of files that a job must write: 100 per
// channel make 3200.
constexpr int kChannels = 32;
// Reaches the simulator through DVRSIM_PASSWORD and the client through the zelvo-servers entry;
// the two must agree.
constexpr char kPassword[] = "bench-pw";
// The id 1 must match the server added in main and the port key that Open writes.
constexpr char kWholeDay[] =
    "/id:1/product:DVR/sdate:20260105000000/edate:20260105235959/ch:0/evid:00";

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    const size_t at =
        std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())));
    return values[at];
}

// Voluntary and involuntary context switches of every thread of this process.
long long ContextSwitches() {
    long long total = 0;
    // One folder per living thread. A thread that has ended no longer adds its count, so a
    // difference of two calls is meaningful while the same threads exist.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            // Both tests match at position 0, so the first one does not also catch the
            // nonvoluntary line.
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
                total += std::atoll(line.c_str() + line.find(':') + 1);
            }
        }
    }
    return total;
}

// User and system time of all threads in the process, as a running total to be subtracted.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Handles events on the calling thread until done() holds. The condition is tested before the
// time, so one that already holds succeeds at once. The time is looked at between rounds of
// events, so a long handler can overrun the limit.
template <typename Done>
bool RunUntil(Done done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// Waits inside the event loop until a single timer fires, so that the bench adds hardly any
// wake-ups of its own to the idle figures.
void RunFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Pings the window from a thread of its own every 20 ms while it runs.
class Pinger final {
  public:
    explicit Pinger(const zelvo::EndpointAddress& address)
        : m_thread([this, address] {
              while (!m_stop) {
                  const auto start = Clock::now();
                  if (zelvo::EndpointPing(address, 10000))
                      m_answers.push_back(Ms(Clock::now() - start));
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
          }) {}
    std::vector<double> Stop() {
        m_stop = true;
        m_thread.join();
        return m_answers;
    }

  private:
    std::atomic<bool> m_stop{false};
    std::vector<double> m_answers;
    // Declared last so that the flag and the vector exist before the thread starts to use them.
    std::thread m_thread;
};

// The time stays -1 unless the job finished with every file written; pings stay empty if none were
// asked for.
struct JobFigures {
    int files = 0;
    double seconds = -1;
    std::vector<double> pings;
    long peakRssMb = 0;
};

class Bench final {
  public:
    explicit Bench(const QString& root) : m_root(root) {}

    // A window connected to a fresh simulator of `perChannel` files per channel, its
    // search done.
    bool Open(int perChannel) {
        m_dialog.reset();
        m_dvr.reset();
        m_dvr = std::make_unique<zelvo::dvrsim::testing::DvrsimProcess>(
            QStringList{"--kind", "vada-wide", "--channels", QString::number(kChannels), "--days",
                        "1", "--files-per-channel", QString::number(perChannel), "--file-size",
                        "3000", "--file-duration", "10"});
        if (!m_dvr->IsListening()) {
            std::fprintf(stderr, "dvrsim: %s\n", m_dvr->ErrorText().c_str());
            return false;
        }
        const std::string backup = (m_root + "/backup").toStdString();
        std::filesystem::remove_all(backup);
        std::ofstream((m_root + "/app/config/RemoteBackup.ini").toStdString())
            << "[OPTION]\nBackup Path=" << backup << "\nFT Speed=1\n[PORT]\n1=" << m_dvr->Port()
            << "\n";
        m_dialog = std::make_unique<zelvo::ostrel::COstrelDlg>(kWholeDay);
        m_dialog->OnInitDialog();
        m_dialog->show();
        return RunUntil([&] { return Engine().UiState() == zelvo::ostrel::STATE_FILES_LOADED; },
                        120000);
    }

    zelvo::ostrel::COstrelEngine& Engine() { return m_dialog->Engine(); }

    void Idle(int seconds) {
        RunFor(500);  // what the search left behind settles first
        const long long switches = ContextSwitches();
        const double cpu = CpuSeconds();
        const auto start = Clock::now();
        RunFor(seconds * 1000);
        const double wall = Ms(Clock::now() - start) / 1000;
        // Divided by the measured time and not by the requested one: 15 switches in 10.0 s are 1.5
        // per second.
        const double wakeups = static_cast<double>(ContextSwitches() - switches) / wall;
        const double share = 100.0 * (CpuSeconds() - cpu) / wall;
        std::printf(
            "idle connected window, %.1f s: %.2f wake-ups/s (target < 2, ratio %.3f), "
            "CPU %.4f %% (target < 0.05 %%, ratio %.3f)\n",
            wall, wakeups, wakeups / 2.0, share, share / 0.05);
    }

    JobFigures Job(int perChannel, bool ping) {
        JobFigures figures;
        figures.files = perChannel * kChannels;
        Engine().ModelsForWidgets().channelTree->CheckAll(1);
        std::unique_ptr<Pinger> pinger;
        if (ping) {
            const auto address = zelvo::FindEndpoint(zelvo::ostrel::kMainWindowCaption);
            if (!address) {
                std::fprintf(stderr, "the window has no endpoint\n");
                return figures;
            }
            pinger = std::make_unique<Pinger>(*address);
        }
        auto* transfer = m_dialog->findChild<QPushButton*>(
            zelvo::ostrel::ControlName(zelvo::ostrel::IDC_TRANSFER));
        const auto start = Clock::now();
        transfer->click();
        const bool ended = RunUntil(
            [&] {
                const int state = Engine().UiState();
                return state == zelvo::ostrel::STATE_QUEUE_EMPTY ||
                       state == zelvo::ostrel::STATE_TRANSFER_ENDED ||
                       state == zelvo::ostrel::STATE_IDLE;
            },
            3600 * 1000);
        const double seconds = Ms(Clock::now() - start) / 1000;
        if (pinger) figures.pings = pinger->Stop();
        size_t written = 0;
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator((m_root + "/backup").toStdString())) {
            if (entry.path().extension() == ".avi") ++written;
        }
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        figures.peakRssMb = usage.ru_maxrss / 1024;
        if (ended && Engine().UiState() == zelvo::ostrel::STATE_QUEUE_EMPTY &&
            written == static_cast<size_t>(figures.files))
            figures.seconds = seconds;
        else
            std::fprintf(stderr, "job of %d files: state %d, %zu written\n", figures.files,
                         Engine().UiState(), written);
        return figures;
    }

    void Keys() {
        auto* tree = m_dialog->findChild<zelvo::ostrel::CChannelTreeCtrl*>(
            zelvo::ostrel::ControlName(zelvo::ostrel::IDC_CHANNEL_TREE));
        if (!tree) return;
        zelvo::ostrel::CChannelTreeModel& model = *Engine().ModelsForWidgets().channelTree;
        zelvo::ostrel::TreeItem* root = model.Root();
        for (const auto& channel : root->children) model.Expand(channel.get(), true);
        tree->setEnabled(true);
        tree->setFocus();
        model.SelectItem(root);
        tree->viewport()->repaint();
        const int rows = tree->VisibleRowCount();
        std::vector<double> perKey;
        for (int i = 0; i < 400; ++i) {
            const auto start = Clock::now();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
            QCoreApplication::sendEvent(tree, &press);
            tree->viewport()->repaint();
            perKey.push_back(Ms(Clock::now() - start));
        }
        const auto start = Clock::now();
        for (int i = 0; i < 1003; ++i) {
            QCoreApplication::postEvent(
                tree, new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
        }
        QCoreApplication::sendPostedEvents(tree);
        tree->viewport()->repaint();
        const double queued = Ms(Clock::now() - start);
        std::printf(
            "arrow key in the channel tree of %d rows, handled and painted: median %.3f ms, "
            "p99 %.3f ms (target < 5 ms, ratio %.3f); 1003 queued keys %.1f ms\n",
            rows, Percentile(perKey, 0.5), Percentile(perKey, 0.99), Percentile(perKey, 0.5) / 5.0,
            queued);
    }

    void Close() {
        m_dialog.reset();
        m_dvr.reset();
    }

  private:
    QString m_root;
    std::unique_ptr<zelvo::dvrsim::testing::DvrsimProcess> m_dvr;
    std::unique_ptr<zelvo::ostrel::COstrelDlg> m_dialog;
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> perChannel;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--files-per-channel") == 0 && i + 1 < argc) {
            perChannel.push_back(std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("Usage: bench_ostrel_ui_job [--files-per-channel N ...]\n");
            return 0;
        }
    }
    if (perChannel.empty()) perChannel = {100, 400, 1000};
    QTemporaryDir sandbox;
    const QString root = sandbox.path();
    for (const char* sub : {"app/config", "runtime", "state", "data", "home"})
        QDir(root).mkpath(sub);
    // The runtime directory has to be accessible to its owner alone, as the XDG rules demand.
    QFile::setPermissions(root + "/runtime",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", (root + "/home").toUtf8());
    qputenv("XDG_RUNTIME_DIR", (root + "/runtime").toUtf8());
    qputenv("XDG_STATE_HOME", (root + "/state").toUtf8());
    qputenv("XDG_DATA_HOME", (root + "/data").toUtf8());
    qputenv("STOLVAR_DB", (root + "/data/stolvar.db").toUtf8());
    qputenv("ZELVO_APP_DIR", (root + "/app").toUtf8());
    qputenv("DVRSIM_PASSWORD", kPassword);
    // Qt reads the platform when QApplication is constructed, so this must be set before it. The
    // child processes inherit all these variables and so use the same sandbox.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The last argument keeps a TZ that is already set.
    setenv("TZ", ":/etc/localtime", 0);
    QApplication app(argc, argv);
    // Nobody is there to answer a box during the run, so its text goes to stderr and the reply is
    // yes.
    zelvo::SetMessageBoxHook([](const QString& text, const QString&, int) {
        std::fprintf(stderr, "message box: %s\n", text.toUtf8().constData());
        return 6;  // IDYES
    });

    const QString bin = QString::fromStdString(zelvo::ExecutableFolder().string());
    QProcess add;
    // Stores the server under id 1, the id in the window's command line.
    add.start(bin + "/zelvo-servers", {"add", "1", "Bench DVR", "127.0.0.1", "admin"});
    add.write(QByteArray(kPassword) + "\n");
    // Ends the tool's input after the password line.
    add.closeWriteChannel();
    add.waitForFinished(10000);

    Bench bench(root);
    std::vector<JobFigures> jobs;
    for (size_t i = 0; i < perChannel.size(); ++i) {
        if (!bench.Open(perChannel[i])) {
            std::fprintf(stderr, "the search of %d files per channel did not end\n", perChannel[i]);
            return 1;
        }
        // One idle measurement is enough, and the first round has the freshest window.
        if (i == 0) bench.Idle(10);
        // Pings and keys go with the last count given, which is the largest one by default.
        const bool last = i + 1 == perChannel.size();
        jobs.push_back(bench.Job(perChannel[i], last));
        const JobFigures& job = jobs.back();
        std::printf("job of %d files in the window: %.2f s, %.0f files/s, peak RSS %ld MB\n",
                    job.files, job.seconds, job.files / job.seconds, job.peakRssMb);
        if (last) {
            std::printf(
                "  ping on the message socket during the job (%zu pings): median %.3f ms "
                "(target < 5, ratio %.3f), p99 %.3f ms (target < 50, ratio %.3f)\n",
                job.pings.size(), Percentile(job.pings, 0.5), Percentile(job.pings, 0.5) / 5,
                Percentile(job.pings, 0.99), Percentile(job.pings, 0.99) / 50);
            bench.Keys();
        }
    }
    for (size_t i = 1; i < jobs.size(); ++i) {
        // The time may grow by 10 % more than the number of files: 12800 against 3200 is a factor
        // of 4, so 4.4 is allowed. A printed ratio up to 1 is within the limit.
        const double files = static_cast<double>(jobs[i].files) / jobs[0].files;
        std::printf("growth %d -> %d files: time x%.2f (at most x%.1f, ratio %.3f)\n",
                    jobs[0].files, jobs[i].files, jobs[i].seconds / jobs[0].seconds, files * 1.1,
                    jobs[i].seconds / jobs[0].seconds / (files * 1.1));
    }
    bench.Close();
    return 0;
}
