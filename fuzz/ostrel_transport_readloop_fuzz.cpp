// The link's framing fed arbitrary byte streams through a loopback connection: every
// input is followed by enough zero bytes to complete any frame it started and by a
// marker frame, which must then arrive; a hang or a read past the buffer is a finding.
// The marker carries the run's count, so a copy of an earlier marker inside an input
// (libFuzzer learns compared bytes) cannot end a later run before its own stream is read.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "dvr_link.h"

namespace {

struct Harness {
    std::unique_ptr<QCoreApplication> app;
    std::unique_ptr<zelvo::MessageWindow> window;
    std::unique_ptr<zelvo::ostrel::CDvrLink> link;
    int peer = -1;
    bool markerSeen = false;
    bool closed = false;
    zelvo::dvr::Frame marker;
    uint32_t runs = 0;

    Harness() {
        static int argc = 1;
        static char name[] = "fuzz";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QCoreApplication>(argc, argv);
        window = std::make_unique<zelvo::MessageWindow>(
            [this](uint32_t msg, zelvo::WPARAM w, zelvo::LPARAM l) -> zelvo::LRESULT {
                if (msg == zelvo::ostrel::WM_DVR_FRAME) {
                    const auto* frame = reinterpret_cast<const uint8_t*>(l);
                    const std::vector<uint8_t> copy(frame, frame + zelvo::dvr::FrameLength(frame));
                    if (copy == marker) markerSeen = true;
                    reinterpret_cast<zelvo::ManualResetEvent*>(w)->Set();
                } else if (msg == zelvo::ostrel::WM_DVR_CLOSED) {
                    closed = true;
                }
                return 0;
            });
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (bind(listener, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
            listen(listener, 1) != 0)
            std::abort();
        getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
        link = std::make_unique<zelvo::ostrel::CDvrLink>();
        link->Configure(window.get(), zelvo::ostrel::kControlLinkCapacity);
        if (link->Connect("127.0.0.1", ntohs(addr.sin_port)) != 0) std::abort();
        peer = accept(listener, nullptr, nullptr);
        close(listener);
        link->Start(nullptr);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness h;
    h.marker = zelvo::dvr::BuildFileInfo(0x80000000U | ++h.runs, zelvo::dvr::DvrTime{1, 2, 3});
    std::vector<uint8_t> stream(data, data + size);
    stream.resize(stream.size() + zelvo::ostrel::kControlLinkCapacity, 0);
    stream.insert(stream.end(), h.marker.begin(), h.marker.end());
    h.markerSeen = false;
    std::atomic<bool> written{false};
    std::thread writer([&] {
        for (size_t done = 0; done < stream.size();) {
            const ssize_t n =
                send(h.peer, stream.data() + done, stream.size() - done, MSG_NOSIGNAL);
            if (n <= 0) std::abort();
            done += static_cast<size_t>(n);
        }
        written = true;
    });
    QElapsedTimer timer;
    timer.start();
    // The reader hands each frame over and waits for it to be taken: the events are
    // pumped until the whole stream is sent, or the writer would block on a full socket.
    while (!h.markerSeen || !written) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (h.closed || timer.elapsed() > 10000) {
            std::fprintf(stderr, "marker frame not delivered (closed=%d)\n", h.closed);
            std::abort();
        }
    }
    writer.join();
    return 0;
}
