// How fast dvrsim answers block requests, one request after the other as the backup
// client asks, against a minimal loopback server that answers the same requests with
// the same frame from memory, in the same run.
//   bench_ostrel_transport_dvrsim [MEGABYTES]   (default 512; dvrsim is taken from this folder)

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zelvo/paths.h>

#include <QCoreApplication>
#include <QProcess>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "dvr_protocol.h"

namespace {

using Clock = std::chrono::steady_clock;

// Lets the kernel pick a free loopback port P, then checks that P + 2 can be bound too, because
// dvrsim is dialled on P for control and on P + 2 for data. Both sockets are closed again so that
// dvrsim can bind the ports itself. Gives 0 after 50 failed attempts.
int FreePortPair() {
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        const bool bound = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 &&
                           getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
        if (fd >= 0) close(fd);
        if (!bound) continue;
        const int port = ntohs(addr.sin_port);
        const int probe = socket(AF_INET, SOCK_STREAM, 0);
        addr.sin_port = htons(static_cast<uint16_t>(port + 2));
        // The range test must come before bind: for port 65534 the cast of 65536 to 16 bits gives
        // 0, and binding port 0 succeeds on whatever port is free.
        const bool free = port < 65534 && bind(probe, reinterpret_cast<sockaddr*>(&addr), len) == 0;
        close(probe);
        if (free) return port;
    }
    return 0;
}

int Dial(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return -1;
    // Without Nagle's algorithm a small request leaves at once instead of waiting for an earlier
    // acknowledgement, a delay that would count in the measured time.
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

// send may take only part of the bytes, so the loop goes on from where it stopped: after 10000 of
// 16400 bytes, 6400 remain. MSG_NOSIGNAL turns a closed peer into false instead of a SIGPIPE that
// ends the process.
bool SendAll(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        const ssize_t k = send(fd, p, n, MSG_NOSIGNAL);
        if (k <= 0) return false;
        p += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

// Reads one whole frame (no garbage expected here).
bool ReadFrame(int fd, std::vector<uint8_t>* frame) {
    frame->resize(zelvo::dvr::kFrameHeaderSize);
    // The vector's size is the number of bytes wanted, first the header alone and then the whole
    // frame. As recv is never asked for more than that, `got` stops exactly at the header size,
    // where the length can be read.
    for (size_t got = 0; got < frame->size();) {
        const ssize_t k = recv(fd, frame->data() + got, frame->size() - got, 0);
        if (k <= 0) return false;
        got += static_cast<size_t>(k);
        if (got == zelvo::dvr::kFrameHeaderSize)
            frame->resize(zelvo::dvr::FrameLength(frame->data()));
    }
    return true;
}

// Requests blocks 1..blocks one after the other; seconds taken, or -1.
double RequestBlocks(int fd, uint32_t blocks) {
    std::vector<uint8_t> frame;
    const auto start = Clock::now();
    for (uint32_t n = 1; n <= blocks; ++n) {
        // The next request waits for the whole previous answer, so each block costs a full round
        // trip.
        const zelvo::dvr::Frame request = zelvo::dvr::BuildBlockRequest(n);
        if (!SendAll(fd, request.data(), request.size()) || !ReadFrame(fd, &frame)) return -1;
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

// Times the two servers in turn; the reference thread has ended before dvrsim starts, so they
// don't compete for the processor.
int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--help") {
        std::puts(
            "Usage: bench_ostrel_transport_dvrsim [MEGABYTES]\n"
            "Block serving rate of dvrsim against a minimal server of the same frames.");
        return 0;
    }
    // Text that is no number becomes 0 and is raised to 16, as is a negative value before the
    // unsigned cast.
    const uint32_t megabytes =
        argc > 1 ? static_cast<uint32_t>(std::max(16, std::atoi(argv[1]))) : 512;
    // 64 blocks of 16384 bytes make one MiB, so the default 512 gives 32768 blocks.
    const uint32_t blocks = megabytes * 64;
    QCoreApplication app(argc, argv);

    // Reference: answers every request with one prepared 16400-byte frame.
    double referenceSeconds = -1;
    {
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
            listen(listener, 1) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            std::perror("minimal server: listen on 127.0.0.1");
            return 1;
        }
        // The socket already listens, so the connect below succeeds even if this thread has not
        // reached accept yet.
        std::thread server([listener] {
            const int fd = accept(listener, nullptr, nullptr);
            const int on = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            const zelvo::dvr::Frame block =
                zelvo::dvr::BuildDataBlock(1, std::vector<uint8_t>(16384, 7));
            std::vector<uint8_t> request;
            while (ReadFrame(fd, &request) && SendAll(fd, block.data(), block.size())) {
            }
            close(fd);
        });
        const int fd = Dial(ntohs(addr.sin_port));
        referenceSeconds = RequestBlocks(fd, blocks);
        // Must come before join: the server loop ends only when its read sees the connection
        // closed.
        close(fd);
        server.join();
        close(listener);
    }

    const int port = FreePortPair();
    QProcess sim;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DVRSIM_PASSWORD", "bench");
    sim.setProcessEnvironment(env);
    // The file holds exactly the blocks requested later. The product is 64-bit because 4096 MiB
    // would already overflow 32 bits.
    sim.start(
        QString::fromStdString((zelvo::ExecutableFolder() / "dvrsim").string()),
        {"--port", QString::number(port), "--days", "1", "--channels", "1", "--files-per-channel",
         "1", "--file-size", QString::number(uint64_t{blocks} * 16384), "--log", "/dev/null"});
    // The first output of dvrsim is taken as the sign that it can be dialled.
    if (!sim.waitForReadyRead(10000)) {
        std::fprintf(stderr, "dvrsim did not start: %s\n", sim.readAllStandardError().constData());
        return 1;
    }
    const int control = Dial(port);
    const int data = Dial(port + 2);
    std::vector<uint8_t> frame;
    const zelvo::dvr::Frame login = zelvo::dvr::BuildLogin("admin", "bench");
    const zelvo::dvr::Frame list =
        zelvo::dvr::BuildFileListRequest(0, 1, zelvo::dvr::DvrDate{56, 1, 5});
    const zelvo::dvr::Frame transfer = zelvo::dvr::BuildTransferStart(0);
    // Each step waits for its answer before the next: login on the control connection, then file
    // list and transfer start on the data connection, which then carries the blocks.
    if (!SendAll(control, login.data(), login.size()) || !ReadFrame(control, &frame) ||
        !SendAll(data, list.data(), list.size()) || !ReadFrame(data, &frame) ||
        !SendAll(data, transfer.data(), transfer.size()) || !ReadFrame(data, &frame)) {
        std::fprintf(stderr, "dvrsim conversation failed\n");
        return 1;
    }
    const double simSeconds = RequestBlocks(data, blocks);
    close(data);
    close(control);
    sim.terminate();
    sim.waitForFinished(5000);
    if (simSeconds < 0 || referenceSeconds < 0) return 1;

    const double bytes = static_cast<double>(blocks) * 16384;
    std::printf("minimal server, one block per request: %.0f MB/s\n",
                bytes / referenceSeconds / 1e6);
    std::printf("dvrsim (synthetic AVI, logged), one block per request: %.0f MB/s\n",
                bytes / simSeconds / 1e6);
    // Both runs move the same bytes, so the inverted times give the ratio of rates: 1 s against 2
    // s is 0.50.
    std::printf("ratio dvrsim/minimal: %.2f\n", referenceSeconds / simSeconds);
    return 0;
}
