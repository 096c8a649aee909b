#include "clock_packet.h"

#include <cstring>

namespace zelvo::clock {
namespace {

constexpr char kStart[4] = {'Q', 'U', 'T', 'S'};
constexpr char kEnd[4] = {'Q', 'U', 'T', 'E'};

// Shifting by 8 * i puts the lowest byte first; Get64 undoes this by starting from the highest.
void Put64(uint8_t* at, uint64_t value) {
    for (int i = 0; i < 8; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t Get64(const uint8_t* at) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = value << 8 | at[i];
    return value;
}

uint32_t Get32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

}  // namespace

ClockBytes BuildClockRequest(uint64_t t1) {
    // The braces zero the array, which leaves the padding and the three other stamps at 0.
    ClockBytes bytes{};
    std::memcpy(bytes.data() + offsetof(CLOCK_PACKET, start), kStart, 4);
    Put64(bytes.data() + offsetof(CLOCK_PACKET, t1), t1);
    std::memcpy(bytes.data() + offsetof(CLOCK_PACKET, end), kEnd, 4);
    return bytes;
}

PacketError ReadClockPacket(const uint8_t* data, size_t size, CLOCK_PACKET* out) {
    // Null data counts as too short. The check comes before the copies, which read up to the last
    // byte of the message.
    if (!data || size < kClockPacketSize) return PacketError::TooShort;
    std::memcpy(out->start, data + offsetof(CLOCK_PACKET, start), 4);
    out->padding0 = Get32(data + offsetof(CLOCK_PACKET, padding0));
    out->t1 = Get64(data + offsetof(CLOCK_PACKET, t1));
    out->t4 = Get64(data + offsetof(CLOCK_PACKET, t4));
    out->t2 = Get64(data + offsetof(CLOCK_PACKET, t2));
    out->t3 = Get64(data + offsetof(CLOCK_PACKET, t3));
    std::memcpy(out->end, data + offsetof(CLOCK_PACKET, end), 4);
    out->padding1 = Get32(data + offsetof(CLOCK_PACKET, padding1));
    // The markers are compared after the fields are filled, so on BadMarkers out already holds the
    // received values and must not be used as a valid message.
    if (std::memcmp(out->start, kStart, 4) != 0 || std::memcmp(out->end, kEnd, 4) != 0) {
        return PacketError::BadMarkers;
    }
    return PacketError::None;
}

// Touches only these sixteen bytes, so the client gets its own T1 back unchanged.
void StampServerTimes(ClockBytes* packet, uint64_t t2, uint64_t t3) {
    Put64(packet->data() + offsetof(CLOCK_PACKET, t2), t2);
    Put64(packet->data() + offsetof(CLOCK_PACKET, t3), t3);
}

}  // namespace zelvo::clock
