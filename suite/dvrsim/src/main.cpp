// dvrsim: a DVR on loopback for the backup client, the export library and their tests.

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "options.h"
#include "recordings.h"
#include "server.h"
#include "zelvo/stop_signals.h"

namespace {

// Hashes the content of each recording while listing it, so the whole set is read. An empty hash
// stands for unreadable content and ends the listing with status 1; the lines before it are
// already printed.
int PrintListing(const zelvo::dvrsim::RecordingSet& set) {
    for (const zelvo::dvrsim::Recording& r : set.All()) {
        const std::string sha = zelvo::dvrsim::ContentSha256(r);
        if (sha.empty()) {
            std::fprintf(stderr, "dvrsim: cannot read %s\n", r.path.c_str());
            return 1;
        }
        std::printf("%s %d 0x%02x %d %02d:%02d:%02d %u %llu %s\n",
                    zelvo::dvrsim::FormatDate(r.day).c_str(), r.channel, r.modeMask, r.index,
                    r.start.hour, r.start.minute, r.start.second, r.duration,
                    static_cast<unsigned long long>(r.size), sha.c_str());
    }
    // Buffered output may fail only when it is flushed, on a full disk for example, so the exit
    // status depends on it.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// Copies one recording to standard output piece by piece. Messages go to stderr, so they do not
// mix with the file's bytes.
int Dump(const zelvo::dvrsim::RecordingSet& set, const zelvo::dvrsim::Options& o) {
    const zelvo::dvrsim::Recording* r = set.Find(o.dumpDay, o.dumpChannel, o.dumpIndex);
    if (r == nullptr) {
        std::fprintf(stderr, "dvrsim: no file %s channel %d index %d\n",
                     zelvo::dvrsim::FormatDate(o.dumpDay).c_str(), o.dumpChannel, o.dumpIndex);
        return 1;
    }
    const zelvo::dvrsim::RecordingReader reader(*r);
    if (!reader.IsOpen()) {
        std::fprintf(stderr, "dvrsim: cannot read %s\n", r->path.c_str());
        return 1;
    }
    // A buffer of 1 MiB bounds the memory used, whatever the size of the recording.
    std::vector<uint8_t> chunk(1 << 20);
    for (uint64_t offset = 0; offset < reader.Size();) {
        // The last piece is shorter: 2500000 bytes go out as 1048576, 1048576 and 402848.
        const size_t n =
            static_cast<size_t>(std::min<uint64_t>(chunk.size(), reader.Size() - offset));
        if (!reader.Read(offset, chunk.data(), n) || std::fwrite(chunk.data(), 1, n, stdout) != n) {
            std::fprintf(stderr, "dvrsim: write failed\n");
            return 1;
        }
        offset += n;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

// Returns 2 for a wrong command line, 1 for a failure afterwards and 0 otherwise.
int main(int argc, char** argv) {
    std::string error;
    const auto options =
        zelvo::dvrsim::ParseOptions(argc, argv, std::getenv("DVRSIM_PASSWORD"), &error);
    if (!options) {
        std::fprintf(stderr, "dvrsim: %s\nTry 'dvrsim --help' for more information.\n",
                     error.c_str());
        return 2;
    }
    if (options->action == zelvo::dvrsim::Action::Help) {
        std::fputs(zelvo::dvrsim::UsageText().c_str(), stdout);
        return 0;
    }
    if (options->action == zelvo::dvrsim::Action::Version) {
        std::fputs(zelvo::dvrsim::VersionText().c_str(), stdout);
        return 0;
    }
    // Listing, dumping and serving share this one set, so --list describes what a server with the
    // same options offers.
    const auto set = zelvo::dvrsim::RecordingSet::Build(*options, &error);
    if (!set) {
        std::fprintf(stderr, "dvrsim: %s\n", error.c_str());
        return 1;
    }
    // Both return before the signal setup below, so a dump piped into a reader that stops early
    // ends by SIGPIPE as usual.
    if (options->action == zelvo::dvrsim::Action::List) return PrintListing(*set);
    if (options->action == zelvo::dvrsim::Action::Dump) return Dump(*set, *options);

    const int stopFd = zelvo::StopSignalPipe();
    if (stopFd < 0) return 1;
    // A client that hangs up must not end the server: writes to its socket then fail with EPIPE.
    signal(SIGPIPE, SIG_IGN);

    std::FILE* logFile = stdout;
    if (!options->logPath.empty()) {
        // Append mode keeps the entries of earlier runs.
        logFile = std::fopen(options->logPath.c_str(), "a");
        if (logFile == nullptr) {
            std::fprintf(stderr, "dvrsim: cannot open log %s\n", options->logPath.c_str());
            return 1;
        }
    }
    zelvo::dvrsim::RequestLog log(logFile);
    zelvo::dvrsim::Server server(*options, *set, log);
    // Comes before the "listening" line, which tests can wait for before they connect.
    if (!server.Listen(&error)) {
        std::fprintf(stderr, "dvrsim: %s\n", error.c_str());
        return 1;
    }
    std::printf("dvrsim listening on %s:%d\n", options->bind.c_str(), options->port);
    // Needed when stdout is a pipe or a file, where the line would otherwise stay in the buffer.
    std::fflush(stdout);
    server.Run(stopFd);
    // Closed only after Run() has returned, since the server logs through it; stdout was not
    // opened here and stays open.
    if (logFile != stdout) std::fclose(logFile);
    return 0;
}
