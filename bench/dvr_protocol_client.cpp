// A minimal client of the DVR protocol: the reference that the backup client's transfer
// is measured against. It logs in, then copies the files 0..N-1 of one channel and day
// with the per-file conversation of the transfer and nothing else: the file-list request
// and the transfer request back to back, the file info awaited, then each block asked for
// two pacing intervals after the previous one arrived, and the stop. The bytes go to a
// file with plain writes (no hash, no sync). One line per file, "completed PATH", flushed,
// so that a harness can time the files as it times ostrel-backup's.
//
//   bench_dvr_protocol_client --port P --day YYYY-MM-DD --channel C --files N
//                             [--ft-speed MS] [--out DIR] [--user NAME]
// The password comes from DVRSIM_PASSWORD. Exit status 0 when every file arrived whole.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dvr_protocol.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kCapacity = 300000;

int Connect(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        std::perror("connect");
        std::exit(1);
    }
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

void Send(int fd, zelvo::dvr::Frame frame) {
    zelvo::dvr::StoreLe32(frame.data() + 4, static_cast<uint32_t>(frame.size()));
    if (send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size())) {
        std::perror("send");
        std::exit(1);
    }
}

// Frames of one connection, read with blocking receives into one buffer.
class FrameReader {
  public:
    explicit FrameReader(int fd) : m_fd(fd), m_buffer(kCapacity) {}

    // The next whole frame (valid until the next call).
    const uint8_t* Next() {
        for (;;) {
            m_start += m_frameLength;
            m_frameLength = 0;
            m_start +=
                zelvo::dvr::FindHeader(m_buffer.data() + m_start, m_filled - m_start, kCapacity);
            const size_t left = m_filled - m_start;
            if (left >= zelvo::dvr::kFrameHeaderSize &&
                left >= zelvo::dvr::FrameLength(m_buffer.data() + m_start)) {
                m_frameLength = zelvo::dvr::FrameLength(m_buffer.data() + m_start);
                return m_buffer.data() + m_start;
            }
            std::memmove(m_buffer.data(), m_buffer.data() + m_start, left);
            m_filled = left;
            m_start = 0;
            const ssize_t n = recv(m_fd, m_buffer.data() + m_filled, kCapacity - m_filled, 0);
            if (n <= 0) {
                std::fprintf(stderr, "bench_dvr_protocol_client: the DVR closed the link\n");
                std::exit(1);
            }
            m_filled += static_cast<size_t>(n);
        }
    }

  private:
    int m_fd;
    std::vector<uint8_t> m_buffer;
    size_t m_filled = 0;
    size_t m_start = 0;
    size_t m_frameLength = 0;
};

const char* Value(int argc, char** argv, const char* name, const char* fallback) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
    }
    return fallback;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::puts(
                "usage: bench_dvr_protocol_client --port P --day YYYY-MM-DD --channel C --files N "
                "[--ft-speed MS] [--out DIR] [--user NAME]\n"
                "Copies files 0..N-1 of one channel and day with the bare per-file conversation "
                "(password from DVRSIM_PASSWORD).");
            return 0;
        }
    }
    const int port = std::atoi(Value(argc, argv, "--port", "0"));
    const std::string dayText = Value(argc, argv, "--day", "2026-01-05");
    const int channel = std::atoi(Value(argc, argv, "--channel", "1"));
    const int files = std::atoi(Value(argc, argv, "--files", "1"));
    const int ftSpeed = std::atoi(Value(argc, argv, "--ft-speed", "1"));
    const std::string out = Value(argc, argv, "--out", "");
    const char* password = std::getenv("DVRSIM_PASSWORD");
    int year = 0, month = 0, dayOfMonth = 0;
    if (port <= 0 || files <= 0 ||
        std::sscanf(dayText.c_str(), "%d-%d-%d", &year, &month, &dayOfMonth) != 3) {
        std::fprintf(stderr, "bench_dvr_protocol_client: bad arguments (see --help)\n");
        return 2;
    }
    const zelvo::dvr::DvrDate day{static_cast<uint8_t>(year - 1970), static_cast<uint8_t>(month),
                                  static_cast<uint8_t>(dayOfMonth)};

    const int control = Connect(port);
    const int data = Connect(port + 2);
    Send(control,
         zelvo::dvr::BuildLogin(Value(argc, argv, "--user", "admin"), password ? password : ""));
    FrameReader controlFrames(control);
    for (;;) {
        const uint8_t* frame = controlFrames.Next();
        if (zelvo::dvr::ReadLoginReply(frame, zelvo::dvr::FrameLength(frame))) break;
    }

    const auto pace = std::chrono::milliseconds(2 * ftSpeed);
    FrameReader frames(data);
    std::vector<uint8_t> content;
    for (int index = 0; index < files; ++index) {
        Send(data, zelvo::dvr::BuildFileListRequest(0, channel, day));
        Send(data, zelvo::dvr::BuildTransferStart(static_cast<uint32_t>(index)));
        std::optional<zelvo::dvr::FileInfo> info;
        while (!info) {
            const uint8_t* frame = frames.Next();
            if (zelvo::dvr::FrameType(frame) == zelvo::dvr::DVR_FILE_INFO)
                info = zelvo::dvr::ReadFileInfo(frame, zelvo::dvr::FrameLength(frame));
        }
        const uint32_t blocks = zelvo::dvr::BlockCount(info->size, zelvo::dvr::kDefaultBlockSize);
        content.clear();
        Clock::time_point arrived = Clock::now();
        for (uint32_t block = 1; block <= blocks;) {
            std::this_thread::sleep_until(arrived + pace);
            Send(data, zelvo::dvr::BuildBlockRequest(block));
            const uint8_t* frame = frames.Next();
            const auto got = zelvo::dvr::ReadDataBlock(frame, zelvo::dvr::FrameLength(frame));
            if (!got || got->blockNumber != block) continue;  // asked again after the pace
            arrived = Clock::now();
            content.insert(content.end(), got->payload, got->payload + got->payloadLength);
            ++block;
        }
        Send(data, zelvo::dvr::BuildTransferStop());
        std::string path = "file-" + std::to_string(index);
        if (!out.empty()) {
            path.insert(0, out + "/");
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0 || ::write(fd, content.data(), content.size()) !=
                              static_cast<ssize_t>(content.size())) {
                std::perror(path.c_str());
                return 1;
            }
            ::close(fd);
        }
        if (content.size() != info->size) {
            std::fprintf(stderr, "bench_dvr_protocol_client: file %d short\n", index);
            return 1;
        }
        std::printf("completed %s\n", path.c_str());
        std::fflush(stdout);
    }
    close(data);
    close(control);
    return 0;
}
