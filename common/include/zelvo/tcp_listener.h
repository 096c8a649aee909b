#pragma once
// A listening TCP socket on a numeric IPv4 address, for the suite's stand-in servers.
#include <string>

namespace zelvo {

// A close-on-exec socket listening on `address`:`port` (port 0: one the system picks)
// with SO_REUSEADDR, so that a restarted server takes its port at once; -1 with `error`
// naming the address and the system's reason when it cannot.
int ListenTcp4(const std::string& address, int port, int backlog, std::string* error);

}  // namespace zelvo
