// kronvel-timeserver: the suite's time server. Answers each 48-byte clock message
// with T2 (receipt) and T3 (reply) taken from this machine's clock, optionally shifted
// by a fixed offset, over libVantel.

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "clock_packet.h"
#include "file_time.h"
#include "vantel_binding.h"
#include "zelvo/command_line.h"

namespace {

struct Options {
    std::string bind = "127.0.0.1";
    int port = zelvo::clock::kDefaultTimePort;
    int64_t offset = 0;  // 100-ns units
};

constexpr char kProgram[] = "kronvel-timeserver";
constexpr char kUsageHead[] =
    "Usage: kronvel-timeserver [--bind ADDR] [--port PORT] [--offset SECONDS]\n"
    "\n"
    "Answers Kronvel.Client's clock messages.\n";
constexpr char kUsageTail[] = "Runs until SIGINT or SIGTERM.\n";
// Where --help starts the descriptions of the options.
constexpr std::size_t kHelpColumn = 20;

// The options of kronvel-timeserver, into `options`.
zelvo::OptionTable TimeServerOptionTable(Options* options) {
    return zelvo::OptionTable(
        {
            {"bind", "ADDR", "numeric address to listen on (default 127.0.0.1)",
             [options](const std::string& v) {
                 options->bind = v;
                 return std::string();
             }},
            {"port", "PORT", "TCP port (default 12300)",
             [options](const std::string& v) -> std::string {
                 char* end = nullptr;
                 errno = 0;
                 const long number = std::strtol(v.c_str(), &end, 10);
                 if (errno || end == v.c_str() || *end || number < 1 || number > 65535)
                     return "--port must be a number from 1 to 65535";
                 options->port = static_cast<int>(number);
                 return {};
             }},
            {"offset", "SECONDS",
             "add this many seconds (fractions allowed, may be\n"
             "negative) to the stamps, for tests and demos",
             [options](const std::string& v) -> std::string {
                 char* end = nullptr;
                 errno = 0;
                 const double seconds = std::strtod(v.c_str(), &end);
                 // About 290 centuries either way keeps every stamp inside 64 bits.
                 if (errno || end == v.c_str() || *end || !std::isfinite(seconds) ||
                     std::fabs(seconds) > 9e11) {
                     return "--offset must be a number of seconds";
                 }
                 options->offset = std::llround(seconds * zelvo::clock::kFileTimePerSecond);
                 return {};
             }},
            zelvo::HelpOptionRow(),
            zelvo::VersionOptionRow(),
        },
        zelvo::NegativeNumbers::Arguments);
}

// The command line read into `options`; the exit status when the run ends here.
std::optional<int> ParseOptions(int argc, char** argv, Options* options) {
    const zelvo::OptionTable table = TimeServerOptionTable(options);
    const std::string usage = kUsageHead + table.Help(kHelpColumn) + kUsageTail;
    zelvo::OptionWords words;
    if (auto status = zelvo::ReadToolCommandLine(table, argc, argv, kProgram, usage, &words))
        return status;
    if (!words.positional.empty())
        return zelvo::UsageError(kProgram, "unexpected argument '" + words.positional[0] + "'");
    return std::nullopt;
}

struct Server {
    const zelvo::vantel::binding::VantelApi* api = nullptr;
    std::atomic<VANTEL_HANDLE> handle{0};
    int64_t offset = 0;
};

int64_t StampNow(const Server& server) {
    return zelvo::clock::SystemFileTimeNow() + server.offset;
}

void OnEvent(void* context, int connection, int event, const void* data, uint32_t length) {
    auto* server = static_cast<Server*>(context);
    if (event != VANTEL_EVENT_RECEIVED) return;
    const int64_t received = StampNow(*server);
    zelvo::clock::CLOCK_PACKET fields{};
    // Anything but a whole clock message is not ours to answer.
    if (length != zelvo::clock::kClockPacketSize ||
        zelvo::clock::ReadClockPacket(static_cast<const uint8_t*>(data), length, &fields) !=
            zelvo::clock::PacketError::None) {
        return;
    }
    zelvo::clock::ClockBytes answer{};
    std::memcpy(answer.data(), data, answer.size());
    zelvo::clock::StampServerTimes(&answer, static_cast<uint64_t>(received),
                                   static_cast<uint64_t>(StampNow(*server)));
    const void* buffers[1] = {answer.data()};
    const uint32_t lengths[1] = {static_cast<uint32_t>(answer.size())};
    server->api->VantelSend(server->handle.load(), connection, buffers, lengths, 1, 1, 0, 0);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const auto status = ParseOptions(argc, argv, &options)) return *status;
    zelvo::vantel::binding::VantelBinding vantel;
    const zelvo::vantel::binding::VantelApi& api = vantel.Api();
    if (!api.VantelInit || !api.VantelServerInit || !api.VantelSend || !api.VantelTerm) {
        std::fprintf(stderr, "kronvel-timeserver: libVantel.so is missing or incomplete\n");
        return 1;
    }

    // Signals are taken by sigwait below, not by a handler.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    api.VantelInit();
    Server server;
    server.api = &api;
    server.offset = options.offset;
    SERVER_INIT_PARAMS params{};
    params.bindAddress = options.bind.c_str();
    params.port = static_cast<uint16_t>(options.port);
    params.maxMessageSize = zelvo::clock::kClockPacketSize;
    params.eventProc = &OnEvent;
    params.context = &server;
    server.handle = api.VantelServerInit(&params);
    if (server.handle.load() == 0) {
        std::fprintf(stderr, "kronvel-timeserver: cannot listen on %s:%d\n", options.bind.c_str(),
                     options.port);
        api.VantelTerm();
        return 1;
    }
    std::printf("kronvel-timeserver: listening on %s:%d\n", options.bind.c_str(), options.port);
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stop, &signal);
    api.VantelServerTerm(server.handle.load());
    api.VantelTerm();
    return 0;
}
