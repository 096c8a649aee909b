// CPU time that one started, idle link costs: the reader loop must wait, not spin.
//   bench_ostrel_transport_idle [SECONDS]   (default 10)

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "dvr_link.h"

namespace {

// CPU time of all threads of the process together, so the link's own threads are included. Only
// the difference of two calls is used.
double ProcessCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--help") {
        std::puts(
            "Usage: bench_ostrel_transport_idle [SECONDS]\n"
            "Measures the CPU time of one started, idle link (default 10 s).");
        return 0;
    }
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    QCoreApplication app(argc, argv);
    bool connected = false;
    zelvo::MessageWindow window([&](uint32_t msg, zelvo::WPARAM, zelvo::LPARAM) -> zelvo::LRESULT {
        if (msg == zelvo::ostrel::WM_DVR_CONNECTED) connected = true;
        return 0;
    });
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(listener, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(listener, 1) != 0)
        return 1;
    getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);

    zelvo::ostrel::CDvrLink link;
    link.Configure(&window, zelvo::ostrel::kDataLinkCapacity);
    if (link.Connect("127.0.0.1", ntohs(addr.sin_port)) != 0) return 1;
    const int peer = accept(listener, nullptr, nullptr);
    while (!connected) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    link.Start(nullptr);

    const double cpuBefore = ProcessCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    // The main thread waits in its event loop; only the reader and notifier threads
    // could use the CPU.
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    const double cpu = ProcessCpuSeconds() - cpuBefore;
    const double elapsed = static_cast<double>(wall.elapsed()) / 1000.0;
    std::printf("idle link: %.4f s CPU over %.1f s wall = %.3f%% of one core (target < 0.5%%)\n",
                cpu, elapsed, 100.0 * cpu / elapsed);
    link.Disconnect();
    close(peer);
    close(listener);
    return 0;
}
