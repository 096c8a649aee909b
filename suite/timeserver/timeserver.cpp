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
#include <string>

#include "clock_packet.h"
#include "file_time.h"
#include "vantel_binding.h"

namespace {

struct Options {
    std::string bind = "127.0.0.1";
    int port = kronvel::kDefaultTimePort;
    int64_t offset = 0;  // 100-ns units
};

void Usage(FILE* out) {
    std::fprintf(out,
                 "Usage: kronvel-timeserver [--bind ADDR] [--port PORT] [--offset SECONDS]\n"
                 "\n"
                 "Answers Kronvel.Client's clock messages.\n"
                 "  --bind ADDR       numeric address to listen on (default 127.0.0.1)\n"
                 "  --port PORT       TCP port (default 12300)\n"
                 "  --offset SECONDS  add this many seconds (fractions allowed, may be\n"
                 "                    negative) to the stamps, for tests and demos\n"
                 "Runs until SIGINT or SIGTERM.\n");
}

bool ParseOptions(int argc, char** argv, Options* options, bool* help) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            *help = true;
            return true;
        }
        if (i + 1 >= argc) return false;
        const char* value = argv[++i];
        char* end = nullptr;
        errno = 0;
        if (arg == "--bind") {
            options->bind = value;
        } else if (arg == "--port") {
            const long port = std::strtol(value, &end, 10);
            if (errno || end == value || *end || port < 1 || port > 65535) return false;
            options->port = static_cast<int>(port);
        } else if (arg == "--offset") {
            const double seconds = std::strtod(value, &end);
            // About 290 centuries either way keeps every stamp inside 64 bits.
            if (errno || end == value || *end || !std::isfinite(seconds) ||
                std::fabs(seconds) > 9e11) {
                return false;
            }
            options->offset = std::llround(seconds * kronvel::kFileTimePerSecond);
        } else {
            return false;
        }
    }
    return true;
}

struct Server {
    const vantel::VantelApi* api = nullptr;
    std::atomic<VANTEL_HANDLE> handle{0};
    int64_t offset = 0;
};

int64_t StampNow(const Server& server) {
    return kronvel::SystemFileTimeNow() + server.offset;
}

void OnEvent(void* context, int connection, int event, const void* data, uint32_t length) {
    auto* server = static_cast<Server*>(context);
    if (event != VANTEL_EVENT_RECEIVED) return;
    const int64_t received = StampNow(*server);
    kronvel::CLOCK_PACKET fields{};
    // Anything but a whole clock message is not ours to answer.
    if (length != kronvel::kClockPacketSize ||
        kronvel::ReadClockPacket(static_cast<const uint8_t*>(data), length, &fields) !=
            kronvel::PacketError::None) {
        return;
    }
    kronvel::ClockBytes answer{};
    std::memcpy(answer.data(), data, answer.size());
    kronvel::StampServerTimes(&answer, static_cast<uint64_t>(received),
                              static_cast<uint64_t>(StampNow(*server)));
    const void* buffers[1] = {answer.data()};
    const uint32_t lengths[1] = {static_cast<uint32_t>(answer.size())};
    server->api->VantelSend(server->handle.load(), connection, buffers, lengths, 1, 1, 0, 0);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    bool help = false;
    if (!ParseOptions(argc, argv, &options, &help)) {
        Usage(stderr);
        return 2;
    }
    if (help) {
        Usage(stdout);
        return 0;
    }
    vantel::VantelBinding vantel;
    const vantel::VantelApi& api = vantel.Api();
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
    params.maxMessageSize = kronvel::kClockPacketSize;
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
