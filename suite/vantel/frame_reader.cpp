#include "frame_reader.h"

#include <algorithm>
#include <cstring>

namespace zelvo::vantel {
namespace {

// Least significant byte first, whatever the host's order: 2C 01 00 00 gives 44 + 256 = 300.
uint32_t ReadLength(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Bodies are collected in steps of this size, so a peer that announces a large
// message and sends little makes us hold little.
constexpr size_t kGrowStep = 1 << 20;

}  // namespace

FrameReader::Status FrameReader::Feed(const uint8_t* data, size_t size,
                                      const MessageFn& onMessage) {
    if (m_failed) return Status::Oversize;
    size_t at = 0;
    while (at < size) {
        if (!m_inBody) {
            // Fast path: a whole message lies in the input; hand it over in place.
            if (m_headerHave == 0 && size - at >= 4) {
                const uint32_t length = ReadLength(data + at);
                if (length > m_maxMessage) {
                    m_failed = true;
                    return Status::Oversize;
                }
                if (size - at - 4 >= length) {
                    onMessage(data + at + 4, length);
                    at += 4 + static_cast<size_t>(length);
                    continue;
                }
            }
            // A 10-byte message arriving as 3 and then 11 bytes: the first call keeps 3 header
            // bytes and stops; the second takes 1 more, then the 10 of the body.
            const size_t take = std::min(size - at, sizeof m_header - m_headerHave);
            std::memcpy(m_header + m_headerHave, data + at, take);
            m_headerHave += take;
            at += take;
            if (m_headerHave < sizeof m_header) break;
            m_headerHave = 0;
            m_bodyLength = ReadLength(m_header);
            if (m_bodyLength > m_maxMessage) {
                m_failed = true;
                return Status::Oversize;
            }
            m_inBody = true;
            m_body.clear();
            m_body.reserve(std::min<size_t>(m_bodyLength, kGrowStep));
        }
        // Reached in the same pass as the completed header, so a zero-length message is delivered
        // even when no input is left.
        const size_t take = std::min(size - at, static_cast<size_t>(m_bodyLength) - m_body.size());
        m_body.insert(m_body.end(), data + at, data + at + take);
        at += take;
        if (m_body.size() == m_bodyLength) {
            m_inBody = false;
            onMessage(m_body.data(), m_bodyLength);
            m_body.clear();
            // Gives back the memory of a large message instead of keeping it for the reader's
            // lifetime.
            if (m_body.capacity() > kGrowStep) m_body.shrink_to_fit();
        }
    }
    return Status::Ok;
}

std::vector<uint8_t> FrameMessage(const std::vector<std::pair<const void*, uint32_t>>& parts) {
    // Parts of 3 and 5 bytes give 08 00 00 00 and then the 8 bytes, 12 in all.
    uint64_t total = 0;
    for (const auto& part : parts) total += part.second;
    std::vector<uint8_t> out;
    out.reserve(4 + total);
    const auto length = static_cast<uint32_t>(total);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(length >> (8 * i)));
    for (const auto& [data, size] : parts) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        out.insert(out.end(), bytes, bytes + size);
    }
    return out;
}

}  // namespace zelvo::vantel
