// dvrsim-relay: a far link between a DVR client and a DVR, played on loopback (see the
// README of suite/dvrsim).

#include <poll.h>
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "delay_relay.h"
#include "zelvo/stop_signals.h"

namespace {

constexpr char kUsage[] =
    "Usage: dvrsim-relay --target-port P [options]\n"
    "Forwards a DVR's control port P and data port P+2 through ports L and L+2, each\n"
    "direction delayed and rate-limited, until SIGTERM or SIGINT.\n"
    "\n"
    "  --target-port P        the DVR's control port (data port P+2); required\n"
    "  --target ADDR          the DVR's IPv4 address (default 127.0.0.1)\n"
    "  --port L               control port to listen on (data port L+2); default: a free pair\n"
    "  --bind ADDR            IPv4 address to listen on (default 127.0.0.1)\n"
    "  --delay MS             milliseconds added to each direction (default 0); a 50 ms\n"
    "                         round trip is --delay 25\n"
    "  --rate RATE            bytes per second of each direction, K/M/G for 1000s, or\n"
    "                         Kbit/Mbit/Gbit (default: not limited); 100Mbit = 12.5M\n"
    "  --drop-block-request N drop every Nth block request the client sends on the data\n"
    "                         link (default 0: none)\n"
    "  --help                 this text\n"
    "\n"
    "Prints 'dvrsim-relay listening on ADDR:L' once both ports accept connections.\n";

bool ReadInt(const char* text, int low, int high, int* value) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || v < low || v > high) return false;
    *value = static_cast<int>(v);
    return true;
}

int Usage(const std::string& problem) {
    std::fprintf(stderr, "dvrsim-relay: %s\nTry 'dvrsim-relay --help' for more information.\n",
                 problem.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    zelvo::dvrsim::relay::RelayOptions options;
    bool haveTarget = false;
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        std::string value;
        if (name == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (const auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            return Usage(name + " needs a value");
        }
        int number = 0;
        if (name == "--target-port" && ReadInt(value.c_str(), 1, 65533, &number)) {
            options.targetPort = number;
            haveTarget = true;
        } else if (name == "--port" && ReadInt(value.c_str(), 1, 65533, &number)) {
            options.listenPort = number;
        } else if (name == "--target") {
            options.target = value;
        } else if (name == "--bind") {
            options.bind = value;
        } else if (name == "--delay" && ReadInt(value.c_str(), 0, 60000, &number)) {
            options.delay = std::chrono::milliseconds(number);
        } else if (name == "--rate" &&
                   zelvo::dvrsim::relay::ParseRate(value, &options.bytesPerSecond)) {
        } else if (name == "--drop-block-request" && ReadInt(value.c_str(), 0, 1000000, &number)) {
            options.dropBlockRequestEvery = number;
        } else {
            std::string problem = "bad option or value: ";
            problem.append(name).append(" ").append(value);
            return Usage(problem);
        }
    }
    if (!haveTarget) return Usage("--target-port is required");

    const int stopFd = zelvo::StopSignalPipe();
    if (stopFd < 0) return 1;
    signal(SIGPIPE, SIG_IGN);
    zelvo::dvrsim::relay::DelayRelay relay(options);
    std::string error;
    if (!relay.Start(&error)) {
        std::fprintf(stderr, "dvrsim-relay: %s\n", error.c_str());
        return 1;
    }
    std::printf("dvrsim-relay listening on %s:%d\n", options.bind.c_str(), relay.Port());
    std::fflush(stdout);
    pollfd stop{stopFd, POLLIN, 0};
    while (poll(&stop, 1, -1) < 0 && errno == EINTR) {
    }
    relay.Stop();
    std::printf("dvrsim-relay: %llu block requests dropped\n",
                static_cast<unsigned long long>(relay.DroppedRequests()));
    return 0;
}
