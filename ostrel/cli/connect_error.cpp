/*
 * Builds the one-line reason for a failed connect, looking the host up again because a resolver
 * failure explains more than the socket's error number and so takes precedence over it.
 */
#include "connect_error.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <cstring>

namespace ostrel::cli {
namespace {

// Empty when `host` is an IPv4 address or a name that resolves; else the resolver's reason.
std::string ResolveProblem(const std::string& host) {
    in_addr address{};
    if (inet_pton(AF_INET, host.c_str(), &address) == 1) return {};
    addrinfo hints{};
    // IPv4 only: a name that has nothing but IPv6 addresses is reported as unknown too.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int result = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (found) freeaddrinfo(found);
    return result == 0 ? std::string() : gai_strerror(result);
}

}  // namespace

std::string ConnectErrorText(const std::string& host, int port, int error) {
    std::string where =
        "cannot connect to " + (host.empty() ? "(no address)" : host) + ":" + std::to_string(port);
    if (host.empty()) return where;
    if (const std::string problem = ResolveProblem(host); !problem.empty()) {
        return where + ": unknown host (" + problem + ")";
    }
    // An error of 0 means there is no system reason to add, so the text ends after the port.
    return error != 0 ? where + ": " + std::strerror(error) : where;
}

}  // namespace ostrel::cli
