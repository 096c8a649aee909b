// Export rate of libKesh.so from dvrsim on loopback, against a raw loopback copy of the
// same number of bytes written to a file in the same folder, in the same run.
//   bench_kesh_export [MEGABYTES]   (default 256)

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dvrsim_process.h"
#include "kesh/kesh_api.h"

namespace {

using Clock = std::chrono::steady_clock;

// Notifications are logged here rather than signalled once, so one that arrives before anybody
// waits for it is still found. The mutex guards the log, and the condition variable tells a waiter
// to look through it again. Nothing clears the log, so a Waiter serves one export.
struct Waiter {
    std::mutex mutex;
    std::condition_variable cv;
    int type = 0;
    int value = 0;
    std::vector<std::pair<int, int>> seen;
};

// The context is the Waiter registered with kesh_set_cb. Each pair is appended under the lock, so
// WaitFor never walks the vector while it grows.
int OnNotify(void* context, int type, int value) {
    auto* waiter = static_cast<Waiter*>(context);
    std::lock_guard lock(waiter->mutex);
    waiter->seen.emplace_back(type, value);
    waiter->cv.notify_all();
    return 0;
}

// Waits for a notification of `type`; its value, or INT32_MIN after 120 s.
int WaitFor(Waiter& waiter, int type) {
    std::unique_lock lock(waiter.mutex);
    int value = INT32_MIN;
    // The predicate also runs before the first sleep, so an earlier notification returns at once.
    // The oldest entry of the type wins, and a timeout leaves value at INT32_MIN.
    waiter.cv.wait_for(lock, std::chrono::seconds(120), [&] {
        for (const auto& [t, v] : waiter.seen) {
            if (t == type) {
                value = v;
                return true;
            }
        }
        return false;
    });
    return value;
}

// Seconds to send `bytes` over a loopback TCP connection in 16 KiB writes and write them
// into `file` on the receiving side.
double RawLoopbackCopy(uint64_t bytes, const std::string& file) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    // The port in addr is still 0, so bind picks a free one and getsockname writes it back into
    // addr, where the sender finds it. Listening before the thread starts lets its connect succeed
    // even if accept has not been reached.
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length) != 0 ||
        ::listen(listener, 1) != 0) {
        std::perror("raw loopback copy: listen on 127.0.0.1");
        if (listener >= 0) ::close(listener);
        return -1;
    }
    const auto start = Clock::now();
    // The lambda uses bytes, addr and listener by reference, so each return after this point must
    // join the thread first.
    std::thread sender([&] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            std::perror("raw loopback copy: connect");
            if (fd >= 0) ::close(fd);
            ::shutdown(listener, SHUT_RDWR);  // wakes the accept below
            return;
        }
        std::vector<char> block(16384, 'x');
        for (uint64_t sent = 0; sent < bytes;) {
            // The cap makes the total exact: after a partial send the last request can be shorter
            // than 16384 bytes. Only the count matters, so each send starts again at the beginning
            // of the block.
            const ssize_t n =
                ::send(fd, block.data(), std::min<uint64_t>(block.size(), bytes - sent), 0);
            if (n <= 0) break;
            sent += static_cast<uint64_t>(n);
        }
        ::close(fd);
    });
    const int peer = ::accept(listener, nullptr, nullptr);
    const int out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (peer < 0 || out < 0) {
        std::perror(peer < 0 ? "raw loopback copy: accept" : file.c_str());
        if (peer >= 0) ::close(peer);
        if (out >= 0) ::close(out);
        sender.join();
        ::close(listener);
        return -1;
    }
    std::vector<char> buffer(size_t{256} * 1024);
    // The stream has no length prefix; the sender's close makes recv return 0, which ends the
    // loop.
    for (;;) {
        const ssize_t n = ::recv(peer, buffer.data(), buffer.size(), 0);
        if (n <= 0) break;
        if (::write(out, buffer.data(), static_cast<size_t>(n)) != n) break;
    }
    ::close(out);
    // The time covers connecting, receiving, writing and closing the file. There is no sync, so
    // data may still be in the page cache.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    sender.join();
    ::close(peer);
    ::close(listener);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const char* usage =
        "Usage: bench_kesh_export [MEGABYTES]\n"
        "Exports one recording of MEGABYTES (default 256) from dvrsim on loopback through\n"
        "libKesh.so and copies as many bytes over a raw loopback connection into a file,\n"
        "in the same run, and prints both rates and their ratio.\n";
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(usage, stdout);
        return 0;
    }
    char* rest = nullptr;
    // rest stops at the first character that is not part of the number, so "12x" is refused below.
    // Without an argument it stays null, which is why the check tests argc before reading it.
    const uint64_t megabytes = argc > 1 ? std::strtoull(argv[1], &rest, 10) : 256;
    if (argc > 2 || megabytes == 0 || megabytes > 4095 || (argc > 1 && *rest != '\0')) {
        std::fprintf(stderr, "bench_kesh_export: MEGABYTES must be a number from 1 to 4095\n%s",
                     usage);
        return 2;
    }
    QCoreApplication app(argc, argv);
    // The shift turns MiB into bytes: 256 becomes 268435456, and the largest accepted value, 4095,
    // becomes 4293918720, just under 2^32.
    const uint64_t bytes = megabytes << 20;
    // The export and the raw copy both go below this folder, so they share a file system; it is
    // removed when dir goes out of scope.
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();

    zelvo::dvrsim::testing::DvrsimProcess sim({"--days", "1", "--channels", "1",
                                               "--files-per-channel", "1", "--file-size",
                                               QString::number(megabytes) + "M"});
    if (!sim.IsListening()) {
        std::fprintf(stderr, "dvrsim did not start: %s\n", sim.ErrorText().c_str());
        return 1;
    }
    Waiter waiter;
    const int handle = kesh_backup_new(0, KeshKindAvi);
    kesh_set_cb(handle, &OnNotify, &waiter);
    kesh_set_login(handle, "127.0.0.1", sim.Port(), "admin", "", 10);
    kesh_backup_connect(handle);
    // A timeout gives INT32_MIN, which is also below 1, so a missing answer and an empty date list
    // end here alike.
    if (WaitFor(waiter, NotifyDateList) < 1) {
        std::fprintf(stderr, "login failed\n");
        return 1;
    }
    kesh_backup_set_cam(handle, 1, 0);
    kesh_backup_set_from(handle, 0, 0);
    // 86400 is 24 x 3600, the end of the day in seconds, so the range takes in the simulator's
    // single recording.
    kesh_backup_set_to(handle, 0, 86400);
    kesh_backup_set_name(handle, (folder + "/export/").c_str());
    // The clock starts after login and the date list, so only the export itself is timed.
    const auto start = Clock::now();
    kesh_backup_start(handle);
    const int end = WaitFor(waiter, NotifyBackupEnd);
    const double keshSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    kesh_backup_delete(handle);
    // Only 0 counts as success; a wait that timed out shows up as -2147483648.
    if (end != 0) {
        std::fprintf(stderr, "export failed (%d)\n", end);
        return 1;
    }
    // The raw copy starts after the export has ended and its handle is deleted, so the two do not
    // compete for the machine.
    const double rawSeconds = RawLoopbackCopy(bytes, folder + "/raw.bin");
    const double mb = static_cast<double>(megabytes);
    std::printf("libKesh export from dvrsim: %llu MB in %.3f s = %.1f MB/s\n",
                static_cast<unsigned long long>(megabytes), keshSeconds, mb / keshSeconds);
    std::printf("raw loopback copy to file:  %llu MB in %.3f s = %.1f MB/s\n",
                static_cast<unsigned long long>(megabytes), rawSeconds, mb / rawSeconds);
    if (rawSeconds < 0) return 1;
    // Both sides move the same size, so the ratio of rates is the inverse ratio of times: 0.2 s
    // raw against 0.25 s for the export gives 0.800.
    std::printf("ratio export / raw copy: %.3f\n", rawSeconds / keshSeconds);
    return 0;
}
