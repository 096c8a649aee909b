#include "scripted_dvr.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace zelvo::kesh::test {
namespace {

int ListenOn(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int BoundPort(int fd) {
    sockaddr_in addr{};
    socklen_t length = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
    return ntohs(addr.sin_port);
}

void SendAll(int fd, const dvr::Frame& frame) {
    size_t sent = 0;
    while (sent < frame.size()) {
        const ssize_t n = ::send(fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}

int ModeIndexOf(uint8_t modeBit) {
    for (int m = 0; m < dvr::kSearchModeCount; ++m) {
        if (modeBit == dvr::ModeBit(m)) return m;
    }
    return -1;
}

// One accepted connection and the bytes it sent that make no whole frame yet.
struct Peer {
    int fd = -1;
    std::vector<uint8_t> buffer;
};

}  // namespace

ScriptedDvr::ScriptedDvr(DvrScript script)
    : m_script(std::move(script)), m_stopFd(::eventfd(0, EFD_CLOEXEC)) {
    // P from the kernel, P+2 beside it: another try when that one is taken.
    for (int attempt = 0; attempt < 50 && m_port == 0; ++attempt) {
        const int control = ListenOn(0);
        if (control < 0) continue;
        const int port = BoundPort(control);
        const int data = port <= 65533 ? ListenOn(port + 2) : -1;
        if (data < 0) {
            ::close(control);
            continue;
        }
        m_listen[0] = control;
        m_listen[1] = data;
        m_port = port;
    }
    if (m_port != 0) m_thread = std::thread(&ScriptedDvr::Serve, this);
}

ScriptedDvr::~ScriptedDvr() {
    const uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(m_stopFd, &one, sizeof one);
    if (m_thread.joinable()) m_thread.join();
    for (const int fd : m_listen) {
        if (fd >= 0) ::close(fd);
    }
    ::close(m_stopFd);
}

std::vector<uint32_t> ScriptedDvr::TransferredIndexes() const {
    std::lock_guard lock(m_mutex);
    return m_transferred;
}

std::vector<int> ScriptedDvr::ListedChannels() const {
    std::lock_guard lock(m_mutex);
    return m_listed;
}

void ScriptedDvr::Serve() {
    std::vector<Peer> peers;
    for (;;) {
        std::vector<pollfd> fds = {
            {m_stopFd, POLLIN, 0}, {m_listen[0], POLLIN, 0}, {m_listen[1], POLLIN, 0}};
        for (const Peer& peer : peers) fds.push_back({peer.fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents) break;
        for (size_t i = 1; i <= 2; ++i) {
            if (fds[i].revents & POLLIN) {
                const int fd = ::accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) peers.push_back({fd, {}});
            }
        }
        for (size_t i = 3; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            Peer& peer = peers[i - 3];
            uint8_t chunk[4096];
            const ssize_t n = ::recv(peer.fd, chunk, sizeof chunk, 0);
            if (n <= 0) {
                ::close(peer.fd);
                peer.fd = -1;
                continue;
            }
            peer.buffer.insert(peer.buffer.end(), chunk, chunk + n);
            while (peer.buffer.size() >= dvr::kFrameHeaderSize) {
                const uint32_t length = dvr::FrameLength(peer.buffer.data());
                if (length < dvr::kFrameHeaderSize || peer.buffer.size() < length) break;
                Answer(peer.fd, peer.buffer.data());
                peer.buffer.erase(peer.buffer.begin(), peer.buffer.begin() + length);
            }
        }
        std::erase_if(peers, [](const Peer& p) { return p.fd < 0; });
    }
    for (const Peer& peer : peers) ::close(peer.fd);
}

void ScriptedDvr::Answer(int fd, const uint8_t* frame) {
    const uint32_t length = dvr::FrameLength(frame);
    switch (dvr::FrameType(frame)) {
        case dvr::DVR_LOGIN:
            SendAll(fd, m_script.loginReply);
            break;
        case dvr::DVR_SEARCH: {
            const auto search = dvr::ReadSearch(frame, length);
            if (!search) break;
            if (search->sub == dvr::kSearchSubDayList) {
                for (const auto& part : m_script.dayList) SendAll(fd, part);
                break;
            }
            {
                std::lock_guard lock(m_mutex);
                m_listed.push_back(search->channel);
            }
            for (const auto& part :
                 m_script.fileList(ModeIndexOf(search->modeBit), search->channel, search->day)) {
                SendAll(fd, part);
            }
            break;
        }
        case dvr::DVR_TRANSFER: {
            const auto transfer = dvr::ReadTransfer(frame, length);
            if (!transfer || transfer->sub != dvr::kTransferSubStart) break;
            {
                std::lock_guard lock(m_mutex);
                m_transferred.push_back(transfer->fileIndex);
            }
            // A DVR that lies answers every index, also one that its list never named.
            SendAll(fd, dvr::BuildFileInfo(m_script.fileSize, {}));
            break;
        }
        case dvr::DVR_BLOCK_REQUEST: {
            const auto block = dvr::ReadBlockRequest(frame, length);
            if (!block) break;
            const uint32_t size =
                dvr::BlockPayloadLength(m_script.fileSize, dvr::kDefaultBlockSize, *block);
            const uint64_t offset = dvr::BlockOffset(*block, dvr::kDefaultBlockSize);
            std::vector<uint8_t> payload(size);
            for (uint32_t i = 0; i < size; ++i) payload[i] = FileByte(offset + i);
            SendAll(fd, dvr::BuildDataBlock(*block, payload));
            break;
        }
        default:
            break;  // keep-alives and the rest need no answer
    }
}

}  // namespace zelvo::kesh::test
