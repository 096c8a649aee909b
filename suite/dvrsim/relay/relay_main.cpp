// dvrsim-relay: a far link between a DVR client and a DVR, played on loopback (see the
// README of suite/dvrsim).

#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "delay_relay.h"
#include "zelvo/option_table.h"
#include "zelvo/stop_signals.h"

namespace {

// --help prints this text, then the option list that the table builds, then kUsageTail, so an
// option is described only in its row of RelayOptionTable.
constexpr char kUsageHead[] =
    "Usage: dvrsim-relay --target-port P [options]\n"
    "Forwards a DVR's control port P and data port P+2 through ports L and L+2, each\n"
    "direction delayed and rate-limited, until SIGTERM or SIGINT.\n"
    "\n";
constexpr char kUsageTail[] =
    "\n"
    "Prints 'dvrsim-relay listening on ADDR:L' once both ports accept connections.\n";
// Where --help starts the descriptions of the options.
constexpr std::size_t kHelpColumn = 25;

// Accepts `text` only when strtol consumes all of it and the number lies in [low, high]: "80x"
// fails because `end` stops at the x, and an empty text because `end` does not move. `*value`
// keeps its old content on failure.
bool ReadInt(const std::string& text, int low, int high, int* value) {
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an older error would
    // otherwise be taken for a bad number.
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0' || errno != 0 || v < low || v > high) return false;
    *value = static_cast<int>(v);
    return true;
}

using Take = std::function<std::string(const std::string&)>;

// An integer option from `low` to `high`, handed to `store`.
Take Int(int low, int high, const char* refusal, std::function<void(int)> store) {
    // An empty result means the value was accepted; anything else is the message shown to the
    // user. `refusal` is kept as a pointer, so it must outlive the table, as the string literals
    // passed here do.
    return [low, high, refusal, store = std::move(store)](const std::string& v) -> std::string {
        int n = 0;
        if (!ReadInt(v, low, high, &n)) return refusal;
        store(n);
        return {};
    };
}

// Accepts any text, the empty one included, and checks no address. `field` must outlive the table
// that holds the returned function.
Take Text(std::string* field) {
    return [field](const std::string& v) -> std::string {
        *field = v;
        return {};
    };
}

// The options of dvrsim-relay, into `o`; `haveTarget` tells that --target-port was given.
zelvo::OptionTable RelayOptionTable(zelvo::dvrsim::relay::RelayOptions* o, bool* haveTarget) {
    // The rows hold pointers into `o` and `haveTarget`, so both must outlive the table. Ports end
    // at 65533 because the data port is two higher and 65535 is the last port there is.
    return zelvo::OptionTable({
        {"target-port", "P", "the DVR's control port (data port P+2); required",
         Int(1, 65533, "--target-port needs a port from 1 to 65533",
             [o, haveTarget](int n) {
                 // The flag is set beside the port so that main() can insist on the option without
                 // reading a meaning into the value of targetPort.
                 o->targetPort = n;
                 *haveTarget = true;
             })},
        {"target", "ADDR", "the DVR's IPv4 address (default 127.0.0.1)", Text(&o->target)},
        {"port", "L", "control port to listen on (data port L+2); default: a free pair",
         Int(1, 65533, "--port needs a port from 1 to 65533", [o](int n) { o->listenPort = n; })},
        {"bind", "ADDR", "IPv4 address to listen on (default 127.0.0.1)", Text(&o->bind)},
        {"delay", "MS",
         "milliseconds added to each direction (default 0); a 50 ms\n"
         "round trip is --delay 25",
         Int(0, 60000, "--delay needs milliseconds from 0 to 60000",
             [o](int n) { o->delay = std::chrono::milliseconds(n); })},
        {"rate", "RATE",
         "bytes per second of each direction, K/M/G for 1000s, or\n"
         "Kbit/Mbit/Gbit (default: not limited); 100Mbit = 12.5M",
         [o](const std::string& v) -> std::string {
             if (!zelvo::dvrsim::relay::ParseRate(v, &o->bytesPerSecond))
                 return "--rate needs bytes per second, such as 12.5M or 100Mbit";
             return {};
         }},
        {"drop-block-request", "N",
         "drop every Nth block request the client sends on the data\n"
         "link (default 0: none)",
         Int(0, 1000000, "--drop-block-request needs a number from 0 to 1000000",
             [o](int n) { o->dropBlockRequestEvery = n; })},
        {"help", "", "this text", [](const std::string&) { return std::string(); }},
    });
}

// Status 2 marks a wrong command line; failures after the options are accepted return 1.
int Usage(const std::string& problem) {
    std::fprintf(stderr, "dvrsim-relay: %s\nTry 'dvrsim-relay --help' for more information.\n",
                 problem.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    zelvo::dvrsim::relay::RelayOptions options;
    bool haveTarget = false;
    const zelvo::OptionTable table = RelayOptionTable(&options, &haveTarget);
    std::string error;
    // Skips the program name; with argc 0 both ends are argv and the list is empty.
    const auto words =
        table.Read(std::vector<std::string>(argv + std::min(argc, 1), argv + argc), &error);
    if (!words) return Usage(error);
    // Asked before Take() hands the values out, so --help still answers next to a refused value
    // such as --delay x.
    if (table.Given(*words, "help")) {
        std::fputs(kUsageHead, stdout);
        std::fputs(table.Help(kHelpColumn).c_str(), stdout);
        std::fputs(kUsageTail, stdout);
        return 0;
    }
    // The functions of the table run here; `options` and `haveTarget` mean nothing before this
    // call.
    if (!table.Take(*words, &error)) return Usage(error);
    if (!words->positional.empty())
        return Usage("unexpected argument: " + words->positional.front());
    if (!haveTarget) return Usage("--target-port is required");

    const int stopFd = zelvo::StopSignalPipe();
    if (stopFd < 0) return 1;
    // Writing to a connection that the peer has closed then fails with EPIPE instead of ending the
    // process.
    signal(SIGPIPE, SIG_IGN);
    zelvo::dvrsim::relay::DelayRelay relay(options);
    if (!relay.Start(&error)) {
        std::fprintf(stderr, "dvrsim-relay: %s\n", error.c_str());
        return 1;
    }
    // The port comes from the relay, not from options.listenPort, because without --port the relay
    // picks a free pair.
    std::printf("dvrsim-relay listening on %s:%d\n", options.bind.c_str(), relay.Port());
    // Standard output is fully buffered when it is a pipe or a file, so without the flush a script
    // waiting for this line would not see it while the relay runs.
    std::fflush(stdout);
    pollfd stop{stopFd, POLLIN, 0};
    // Waits without a time limit for stopFd to become readable. An interrupted poll is repeated;
    // any other result, errors included, goes on to the shutdown.
    while (poll(&stop, 1, -1) < 0 && errno == EINTR) {
    }
    // Stopped first, so that the count printed below is read after the relay's work has ended.
    relay.Stop();
    std::printf("dvrsim-relay: %llu block requests dropped\n",
                static_cast<unsigned long long>(relay.DroppedRequests()));
    return 0;
}
