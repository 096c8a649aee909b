#pragma once
// The 48-byte clock message exchanged with the time server, little-endian:
//   0 "QUTS" | 4 padding | 8 T1 client send | 16 T4 client receive |
//  24 T2 server receive | 32 T3 server send | 40 "QUTE" | 44 padding
// Stamps are 100-ns counts since 1601 (file_time.h).

#include <array>
#include <cstddef>
#include <cstdint>

namespace zelvo::clock {

struct CLOCK_PACKET {
    char start[4];
    uint32_t padding0;
    uint64_t t1;
    uint64_t t4;
    uint64_t t2;
    uint64_t t3;
    char end[4];
    uint32_t padding1;
};
static_assert(sizeof(CLOCK_PACKET) == 48);
static_assert(offsetof(CLOCK_PACKET, t1) == 8 && offsetof(CLOCK_PACKET, t4) == 16 &&
              offsetof(CLOCK_PACKET, t2) == 24 && offsetof(CLOCK_PACKET, t3) == 32 &&
              offsetof(CLOCK_PACKET, end) == 40);

// The time server's port when the address names none.
inline constexpr int kDefaultTimePort = 12300;

inline constexpr size_t kClockPacketSize = sizeof(CLOCK_PACKET);
using ClockBytes = std::array<uint8_t, kClockPacketSize>;

enum class PacketError { None, TooShort, BadMarkers };

// A request: markers, T1 and zeros elsewhere.
ClockBytes BuildClockRequest(uint64_t t1);

// Reads the fields of a message; TooShort when fewer than 48 bytes are given (nothing
// is read then), BadMarkers when "QUTS" or "QUTE" is missing. Extra bytes are ignored.
PacketError ReadClockPacket(const uint8_t* data, size_t size, CLOCK_PACKET* out);

// The server's side: the received request with T2 and T3 filled in.
void StampServerTimes(ClockBytes* packet, uint64_t t2, uint64_t t3);

}  // namespace zelvo::clock
