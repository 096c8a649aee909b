#pragma once
// The server address field: host, optionally followed by ':' and a decimal port.

#include <string>
#include <string_view>

#include "clock_packet.h"

namespace zelvo::kronvel {

// The clock message that this program sends and reads.
using clock::BuildClockRequest;
using clock::CLOCK_PACKET;
using clock::ClockBytes;
using clock::kClockPacketSize;
using clock::kDefaultTimePort;
using clock::PacketError;
using clock::ReadClockPacket;
using clock::StampServerTimes;

struct ServerAddress {
    std::string host;  // empty when the field holds no host
    int port = kDefaultTimePort;
};

// The host is the first run of characters other than ':' (leading ':' skipped). When
// text follows the ':' that ended it, the port is that text up to the next ':', read by
// its leading digits (none give 0); otherwise the port is 12300.
ServerAddress ParseServerAddress(std::string_view text);

}  // namespace zelvo::kronvel
