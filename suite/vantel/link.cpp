#include "link.h"

namespace zelvo::vantel {
namespace {

constexpr size_t kReadChunk = size_t{64} * 1024;

}  // namespace

Link::Link(asio::ip::tcp::socket socket, int id, uint32_t maxMessage, bool noDelay,
           std::weak_ptr<LinkOwner> owner)
    : m_socket(std::move(socket)),
      m_id(id),
      m_reader(maxMessage),
      m_owner(std::move(owner)),
      m_readBuffer(kReadChunk) {
    std::error_code ec;
    m_socket.set_option(asio::ip::tcp::no_delay(noDelay), ec);
    const auto remote = m_socket.remote_endpoint(ec);
    if (!ec) {
        m_peerAddress = remote.address().to_string();
        m_peerPort = remote.port();
    }
}

void Link::Start() {
    ReadMore();
}

void Link::ReadMore() {
    m_socket.async_read_some(
        asio::buffer(m_readBuffer), [self = shared_from_this()](std::error_code ec, size_t n) {
            if (self->m_closed) return;
            if (ec) return self->Close();
            const auto owner = self->m_owner.lock();
            const auto status = self->m_reader.Feed(
                self->m_readBuffer.data(), n, [&](const uint8_t* data, uint32_t length) {
                    if (owner && !self->m_closed) {
                        owner->OnLinkMessage(self->m_id, data, length);
                    }
                });
            if (self->m_closed) return;
            if (status != FrameReader::Status::Ok) return self->Close();
            // The next read starts only after Feed has returned, as messages may point straight
            // into m_readBuffer.
            self->ReadMore();
        });
}

void Link::Write(std::vector<uint8_t> frame) {
    if (m_closed) return;
    // The frame being written stays at the front until its write completes, because asio reads
    // from it; push_back on a deque does not move it.
    m_queue.push_back(std::move(frame));
    if (!m_writing) WriteNext();
}

void Link::WriteNext() {
    m_writing = true;
    asio::async_write(m_socket, asio::buffer(m_queue.front()),
                      [self = shared_from_this()](std::error_code ec, size_t) {
                          self->m_writing = false;
                          if (self->m_closed) return;
                          if (ec) return self->Close();
                          self->m_queue.pop_front();
                          // m_writing is already false here. Peer::Send posts Write instead of
                          // calling it, so a send made from the sent event cannot start a second
                          // write of the same front frame.
                          if (auto owner = self->m_owner.lock()) owner->OnLinkSent(self->m_id);
                          if (!self->m_closed && !self->m_queue.empty()) self->WriteNext();
                      });
}

void Link::Close() {
    if (m_closed) return;
    // Set before the owner is told, so a nested Close returns at once and OnLinkClosed is called a
    // single time.
    m_closed = true;
    std::error_code ec;
    m_socket.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    m_socket.close(ec);
    if (auto owner = m_owner.lock()) owner->OnLinkClosed(m_id, this);
}

}  // namespace zelvo::vantel
