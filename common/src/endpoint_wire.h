#pragma once
// The bytes exchanged with a message endpoint: a fixed header, then the payload; the
// answer is one signed 64-bit result. Internal to common/.

#include <cstdint>
#include <string>

namespace zelvo::wire {

inline constexpr uint32_t kMagic = 0x315A4D53;  // "SMZ1"

enum Op : uint32_t { kPost = 1, kSend = 2, kFront = 3, kPing = 4 };

struct Header {
    uint32_t magic;
    uint32_t op;
    uint32_t msg;
    uint32_t payloadLength;
    uint64_t wParam;
    int64_t lParam;
};
static_assert(sizeof(Header) == 32);

// The socket file name of the endpoint of a window: hashes keep it short enough for a
// socket path whatever the title.
std::string EndpointFileName(const std::string& windowClass, const std::string& title);
std::string EndpointFilePrefix(const std::string& title);

}  // namespace zelvo::wire
