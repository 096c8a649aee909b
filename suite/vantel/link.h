#pragma once
// One open TCP connection with the library's framing: reads whole messages for its
// owner, writes queued messages in order. Used on the I/O thread only.

#include <asio.hpp>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "frame_reader.h"

namespace zelvo::vantel {

class Link;

class LinkOwner {
  public:
    virtual ~LinkOwner() = default;
    virtual void OnLinkMessage(int id, const uint8_t* data, uint32_t length) = 0;
    virtual void OnLinkSent(int id) = 0;
    // Called once, when the link has closed for any reason.
    virtual void OnLinkClosed(int id, const Link* link) = 0;
};

class Link final : public std::enable_shared_from_this<Link> {
  public:
    Link(asio::ip::tcp::socket socket, int id, uint32_t maxMessage, bool noDelay,
         std::weak_ptr<LinkOwner> owner);

    void Start();
    void Write(std::vector<uint8_t> frame);
    void Close();

    const std::string& PeerAddress() const { return m_peerAddress; }
    int PeerPort() const { return m_peerPort; }

  private:
    void ReadMore();
    void WriteNext();

    asio::ip::tcp::socket m_socket;
    const int m_id;
    FrameReader m_reader;
    std::weak_ptr<LinkOwner> m_owner;
    std::vector<uint8_t> m_readBuffer;
    std::deque<std::vector<uint8_t>> m_queue;
    bool m_writing = false;
    bool m_closed = false;
    std::string m_peerAddress;
    int m_peerPort = 0;
};

}  // namespace zelvo::vantel
