/*
 * Opens a listening IPv4 TCP socket and returns its descriptor, which the caller must close, or -1
 * with the reason in *error.
 */
#include "zelvo/tcp_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zelvo {

int ListenTcp4(const std::string& address, int port, int backlog, std::string* error) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    // Takes dotted-decimal addresses only; a host name such as "localhost" is refused.
    if (inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1) {
        *error = "not an IPv4 address: " + address;
        return -1;
    }
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    // SO_REUSEADDR has to be set before bind to have an effect on it.
    if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(fd, backlog) != 0) {
        *error = "cannot listen on " + address + ":" + std::to_string(port) + ": " +
                 std::strerror(errno);
        // Closed after the message is built, as close may change errno.
        if (fd >= 0) close(fd);
        return -1;
    }
    return fd;
}

}  // namespace zelvo
