// Accuracy and latency of one synchronisation on loopback against
// `kronvel-timeserver --offset 10`: the offset the client computes, compared with the
// 10 s the server adds, and the time from Synchronize to the handled result. The
// machine's clock is read, never set (the clock here records instead).
//
//   bench_kronvel_sync [RUNS]   (default 20)

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "settings.h"
#include "time_sync.h"
#include "timeserver_process.h"

namespace {

using namespace zelvo::kronvel;

// Reads the real clock; a new time is only remembered.
class ReadOnlyClock final : public Clock {
  public:
    int64_t Now() override { return SystemFileTimeNow(); }
    // Reporting success without touching the clock lets a run finish as a successful
    // synchronisation while the machine keeps its time, so later runs still measure against the
    // same 10 s.
    bool Set(int64_t) override { return true; }
    int SetError() const override { return 0; }
};

// Stands in for the user interface: it supplies the server's address and keeps the last status
// text, which main polls to learn that a run has ended.
class BenchView final : public SyncView {
  public:
    void SaveSettings() override {}
    std::string AddressText() const override { return address; }
    void SetStatusText(const std::string& text) override { status = text; }
    void SetWaitCursor(bool) override {}
    std::string address;
    std::string status;
};

// Takes a copy, so sorting leaves the caller's order alone. The input must not be empty. An even
// count averages the two middle values: 4, 1, 3, 2 gives (2 + 3) / 2 = 2.5.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Text that is not a number reads as 0 and is raised to 1, so the medians and maxima below
    // have at least one value.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    zelvo::vantel::binding::VantelBinding vantel;
    if (!vantel.Loaded()) {
        std::fprintf(stderr, "libVantel.so not found\n");
        return 1;
    }
    zelvo::kronvel::testing::TimeServerProcess server("10");
    if (!server.Started()) {
        std::fprintf(stderr, "kronvel-timeserver did not start\n");
        return 1;
    }
    vantel.Api().VantelInit();
    g_nRangeMin = 3;
    g_nRangeMax = 3600;
    std::vector<double> errorsUs, latenciesMs;
    {
        ReadOnlyClock clock;
        BenchView view;
        view.address = server.Address();
        // The window's handler needs the TimeSync and the TimeSync needs the window, so the
        // handler goes through a pointer filled in afterwards. No message may be dispatched before
        // it is set.
        TimeSync* syncPointer = nullptr;
        zelvo::MessageWindow window(
            [&](uint32_t m, zelvo::WPARAM w, zelvo::LPARAM l) -> zelvo::LRESULT {
                syncPointer->HandleMessage(m, w, l);
                return 0;
            });
        TimeSync sync(vantel.Api(), clock, view, window);
        syncPointer = &sync;
        if (!sync.StartClient()) return 1;
        for (int i = 0; i < runs; ++i) {
            // An empty status means "still running" to the loop below, so the text of the previous
            // run must go first.
            view.status.clear();
            QElapsedTimer timer;
            timer.start();
            sync.Synchronize();
            // The result arrives through messages, so events have to be processed here. The first
            // status text ends the wait; after 5 s without one the status is still empty and the
            // run counts as failed.
            while (view.status.empty() && timer.elapsed() < 5000) {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            }
            const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
            const auto outcome = sync.LastOutcome();
            if (view.status != kTextSyncSuccess || !outcome) {
                std::fprintf(stderr, "run %d: %s\n", i, view.status.c_str());
                return 1;
            }
            latenciesMs.push_back(ms);
            // File times count units of 100 ns, so dividing by 10 gives microseconds: an offset
            // 1500 units away from 10 s is an error of 150 us, early or late alike.
            errorsUs.push_back(
                std::fabs(static_cast<double>(outcome->decision.offset - 10 * kFileTimePerSecond)) /
                10.0);
            // Let the disconnect of this run finish before the next one connects.
            QElapsedTimer settle;
            settle.start();
            while (settle.elapsed() < 20) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }
    // The block above has closed, so sync, which holds a reference to this API, is destroyed
    // before the library is terminated.
    vantel.Api().VantelTerm();
    const double errorUs = Median(errorsUs);
    const double latencyMs = Median(latenciesMs);
    std::printf("synchronisations: %d against kronvel-timeserver --offset 10 on loopback\n", runs);
    std::printf("offset error, median: %.1f us (goal < 200 us, ratio %.3f of the goal)\n", errorUs,
                errorUs / 200.0);
    std::printf("offset error, worst:  %.1f us\n",
                *std::max_element(errorsUs.begin(), errorsUs.end()));
    std::printf("one synchronisation, median: %.3f ms (goal < 5 ms, ratio %.3f of the goal)\n",
                latencyMs, latencyMs / 5.0);
    std::printf("one synchronisation, worst:  %.3f ms\n",
                *std::max_element(latenciesMs.begin(), latenciesMs.end()));
    return 0;
}
