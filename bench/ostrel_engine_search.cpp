// The engine's cost per search request: a day of 32 channels with 300 files each (file
// lists in 10 parts) scanned by the engine against dvrsim, compared with a bare
// request/answer loop over the same requests on a plain socket, in the same run (three
// rounds each, alternating, best of each).
//   bench_ostrel_engine_search

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "dvrsim_process.h"
#include "null_engine_view.h"
#include "ostrel_engine.h"
#include "ostrel_engine_env.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kChannels = 32;

class SearchView final : public zelvo::ostrel::NullEngineView {
  public:
    void OnEvent(const zelvo::ostrel::EngineEvent& event) override {
        if (const auto* s = std::get_if<zelvo::ostrel::StateChanged>(&event);
            s && s->usable.state == zelvo::ostrel::STATE_DAYS_LOADED) {
            daysLoaded = Clock::now();
        }
        if (std::holds_alternative<zelvo::ostrel::SearchEnded>(event)) {
            finished = Clock::now();
            done = true;
            if (loop) loop->quit();
        }
    }
    QEventLoop* loop = nullptr;
    Clock::time_point daysLoaded;
    Clock::time_point finished;
    bool done = false;
};

// Seconds of the engine's scan, from the completed day list to the last file list.
double EngineScan(const zelvo::dvrsim::testing::DvrsimProcess& dvr, int* requests, int* files) {
    const size_t before = dvr.LogLinesWith("SEARCH file-list").size();
    SearchView view;
    QEventLoop loop;
    view.loop = &loop;
    zelvo::ostrel::COstrelEngine engine(&view);
    engine.Params().LoadOptions();
    engine.Params().OpenStore();
    engine.Params().LoadServers();
    engine.Params().ParseCommandLine(
        "/id:1/product:DVR/sdate:20260105000000/edate:20260105235959/ch:0/evid:00");
    engine.SetUiState(zelvo::ostrel::STATE_IDLE);
    engine.OpenSession(engine.Params().Address(), engine.Params().Port(),
                       engine.Params().Channel());
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    if (!view.done) loop.exec();  // the application's own event loop, as ostrel-backup runs it
    if (!view.done) return -1;
    *files = engine.FileCount();
    zelvo::test::WaitFor(
        [&] { return dvr.LogLinesWith("SEARCH file-list").size() >= before + kChannels + 1; });
    *requests = static_cast<int>(dvr.LogLinesWith("SEARCH file-list").size() - before);
    return std::chrono::duration<double>(view.finished - view.daysLoaded).count();
}

int ConnectTo(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, const zelvo::dvr::Frame& frame) {
    return send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size());
}

bool ReadFrame(int fd, std::vector<uint8_t>* frame) {
    frame->resize(12);
    if (recv(fd, frame->data(), 12, MSG_WAITALL) != 12) return false;
    const uint32_t length = zelvo::dvr::FrameLength(frame->data());
    if (length < 12 || length > 1 << 20) return false;
    frame->resize(length);
    return length == 12 || recv(fd, frame->data() + 12, length - 12, MSG_WAITALL) ==
                               static_cast<ssize_t>(length - 12);
}

// The frame of `type` that ends a list (its part index equals its last part index).
bool ReadList(int fd, uint16_t type) {
    std::vector<uint8_t> frame;
    while (ReadFrame(fd, &frame)) {
        if (zelvo::dvr::FrameType(frame.data()) != type) continue;
        if (zelvo::dvr::FramePartIndex(frame.data()) == zelvo::dvr::FrameLastPart(frame.data()))
            return true;
    }
    return false;
}

// Seconds of the same requests answered on a plain socket.
double BareScan(int port) {
    const int control = ConnectTo(port);
    const int data = ConnectTo(port + 2);
    if (control < 0 || data < 0) return -1;
    std::vector<uint8_t> frame;
    SendAll(control, zelvo::dvr::BuildLogin("admin", zelvo::bench::kPassword));
    if (!ReadFrame(control, &frame)) return -1;
    SendAll(data, zelvo::dvr::BuildDayListRequest());
    if (!ReadList(data, zelvo::dvr::DVR_DAY_LIST_EX)) return -1;
    const zelvo::dvr::DvrDate day{56, 1, 5};
    const auto start = Clock::now();
    for (int i = 0; i <= kChannels; ++i) {
        SendAll(data, zelvo::dvr::BuildFileListRequest(0, i == kChannels ? 1 : i + 1, day));
        if (!ReadList(data, zelvo::dvr::DVR_FILE_LIST)) return -1;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    close(data);
    close(control);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    // The local zone named once, as ostrel-backup does (see its main()).
    setenv("TZ", ":/etc/localtime", 0);
    QCoreApplication app(argc, argv);
    zelvo::bench::BenchWorld world;
    // The wide VADA layout carries masks of all 32 channels.
    zelvo::dvrsim::testing::DvrsimProcess dvr({"--kind", "vada-wide", "--channels", "32", "--days",
                                               "1", "--files-per-channel", "300", "--parts", "10",
                                               "--file-size", "100000", "--file-duration", "120"});
    if (!dvr.IsListening()) {
        std::fprintf(stderr, "dvrsim: %s\n", dvr.ErrorText().c_str());
        return 1;
    }
    world.UsePort(dvr.Port());
    double bestEngine = 1e9;
    double bestBare = 1e9;
    int requests = 0;
    int files = 0;
    for (int round = 0; round < 3; ++round) {
        const double bare = BareScan(dvr.Port());
        const double scan = EngineScan(dvr, &requests, &files);
        if (bare < 0 || scan < 0) {
            std::fprintf(stderr, "a scan failed\n");
            return 1;
        }
        bestBare = std::min(bestBare, bare);
        bestEngine = std::min(bestEngine, scan);
    }
    const double perRequest = (bestEngine - bestBare) / requests * 1000.0;
    std::printf("search of 32 channels x 300 files (10 parts per list), %d requests, %d files\n",
                requests, files);
    std::printf("  engine scan %.1f ms, bare request/answer loop %.1f ms\n", bestEngine * 1000,
                bestBare * 1000);
    std::printf("  client cost per request: %.3f ms (limit 1 ms, ratio %.3f)\n", perRequest,
                perRequest / 1.0);
    return 0;
}
