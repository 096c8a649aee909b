#pragma once
// The text of a failed connect: which host and port, and why.

#include <string>

namespace ostrel::cli {

// "cannot connect to HOST:PORT: <the system's error text>", or "...: unknown host" when
// the name does not resolve.
std::string ConnectErrorText(const std::string& host, int port, int error);

}  // namespace ostrel::cli
