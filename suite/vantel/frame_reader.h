#pragma once
// Cuts whole messages out of a byte stream: each is a 32-bit little-endian length
// followed by that many bytes. Memory grows with the bytes that really arrived, not
// with the length a peer announces.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zelvo::vantel {

class FrameReader final {
  public:
    enum class Status { Ok, Oversize };
    using MessageFn = std::function<void(const uint8_t* data, uint32_t length)>;

    explicit FrameReader(uint32_t maxMessage) : m_maxMessage(maxMessage) {}

    // Hands every message completed by `data` to `onMessage`, in order. A length above
    // the limit gives Oversize: the stream is then unusable and must be closed.
    Status Feed(const uint8_t* data, size_t size, const MessageFn& onMessage);

    void SetLimit(uint32_t maxMessage) { m_maxMessage = maxMessage; }

  private:
    uint32_t m_maxMessage;
    uint8_t m_header[4] = {};
    size_t m_headerHave = 0;
    bool m_inBody = false;
    uint32_t m_bodyLength = 0;
    std::vector<uint8_t> m_body;
    bool m_failed = false;
};

// The bytes of one message on the wire: length prefix, then the parts in order.
std::vector<uint8_t> FrameMessage(const std::vector<std::pair<const void*, uint32_t>>& parts);

}  // namespace zelvo::vantel
