// Bytes per second through ReadLoop and the block sink, against a plain read loop of the
// same buffers over the same kind of loopback connection, in the same run (three rounds
// each, alternating, best of each).
//   bench_ostrel_transport_throughput [MEGABYTES]   (default 1024)

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "dvr_link.h"

namespace {

using Clock = std::chrono::steady_clock;

struct CountingSink final : zelvo::ostrel::CBlockSink {
    std::atomic<uint64_t> bytes{0};
    void WriteBlock(const uint8_t* frame) override {
        bytes.fetch_add(zelvo::dvr::FrameLength(frame) - zelvo::dvr::kDataBlockHeaderSize,
                        std::memory_order_relaxed);
    }
};

// Listens on a loopback port chosen by the kernel and stores its number in port. The caller closes
// the returned socket; a failure ends the program.
int Listen(int* port) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(listener, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(listener, 1) != 0)
        std::exit(1);
    getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    *port = ntohs(addr.sin_port);
    return listener;
}

// Writes `blocks` data-block frames of 16384 bytes each.
std::thread Writer(int fd, uint64_t blocks) {
    return std::thread([fd, blocks] {
        std::vector<uint8_t> payload(zelvo::dvr::kDefaultBlockSize, 0x5A);
        std::vector<uint8_t> batch;
        for (uint32_t n = 1; n <= 16; ++n) {
            const zelvo::dvr::Frame f = zelvo::dvr::BuildDataBlock(n, payload);
            batch.insert(batch.end(), f.begin(), f.end());
        }
        for (uint64_t sent = 0; sent < blocks; sent += 16)
            for (size_t done = 0; done < batch.size();) {
                const ssize_t n = send(fd, batch.data() + done, batch.size() - done, MSG_NOSIGNAL);
                if (n <= 0) return;
                done += static_cast<size_t>(n);
            }
    });
}

// Reference: recv() of the same stream into a buffer of the data link's size.
double PlainReadSeconds(uint64_t blocks, uint64_t wireBytes) {
    int port = 0;
    const int listener = Listen(&port);
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) std::exit(1);
    const int peer = accept(listener, nullptr, nullptr);
    std::vector<uint8_t> buffer(zelvo::ostrel::kDataLinkCapacity);
    const auto start = Clock::now();
    std::thread writer = Writer(peer, blocks);
    for (uint64_t got = 0; got < wireBytes;) {
        const ssize_t n = recv(client, buffer.data(), buffer.size(), 0);
        if (n <= 0) std::exit(1);
        got += static_cast<uint64_t>(n);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    writer.join();
    close(peer);
    close(client);
    close(listener);
    return seconds;
}

// The link: ReadLoop cuts frames and hands every block to the sink.
double LinkSeconds(uint64_t blocks, uint64_t payloadBytes) {
    int port = 0;
    const int listener = Listen(&port);
    bool connected = false;
    zelvo::MessageWindow window([&](uint32_t msg, zelvo::WPARAM, zelvo::LPARAM) -> zelvo::LRESULT {
        if (msg == zelvo::ostrel::WM_DVR_CONNECTED) connected = true;
        return 0;
    });
    CountingSink sink;
    zelvo::ostrel::CDvrLink link;
    link.Configure(&window, zelvo::ostrel::kDataLinkCapacity);
    if (link.Connect("127.0.0.1", port) != 0) std::exit(1);
    const int peer = accept(listener, nullptr, nullptr);
    while (!connected) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    link.Start(&sink);
    const auto start = Clock::now();
    std::thread writer = Writer(peer, blocks);
    while (sink.bytes.load() < payloadBytes)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    writer.join();
    link.Disconnect();
    close(peer);
    close(listener);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--help") {
        std::puts(
            "Usage: bench_ostrel_transport_throughput [MEGABYTES]\n"
            "Payload rate through the link's reader and block sink against a plain read loop.");
        return 0;
    }
    const uint64_t megabytes = argc > 1 ? std::max(16, std::atoi(argv[1])) : 1024;
    const uint64_t blocks = (megabytes * 64 + 15) / 16 * 16;  // 64 blocks of 16 KiB per MiB
    const uint64_t payloadBytes = blocks * zelvo::dvr::kDefaultBlockSize;
    const uint64_t wireBytes =
        blocks * (zelvo::dvr::kDefaultBlockSize + zelvo::dvr::kDataBlockHeaderSize);
    QCoreApplication app(argc, argv);

    double plain = 1e9;
    double link = 1e9;
    for (int round = 0; round < 3; ++round) {
        plain = std::min(plain, PlainReadSeconds(blocks, wireBytes));
        link = std::min(link, LinkSeconds(blocks, payloadBytes));
    }
    const double plainRate = static_cast<double>(wireBytes) / plain / 1e6;
    const double linkRate = static_cast<double>(wireBytes) / link / 1e6;
    std::printf("plain read loop: %.0f MB/s\n", plainRate);
    std::printf("ReadLoop + block sink: %.0f MB/s (target > 200 MB/s)\n", linkRate);
    std::printf("ratio link/plain: %.2f\n", linkRate / plainRate);
    return 0;
}
