// libFarsk.so: the suite's crash-dump library. Loading it is enough: a constructor
// installs handlers for the fatal signals that write a backtrace to
// $XDG_STATE_HOME/zelvo/crash/<process>-<pid>-<time>.txt and then let the signal
// take its course (default action, so the process still dies and dumps as usual).
// Only async-signal-safe calls are made inside the handler.

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "zelvo/paths.h"

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
char g_folder[512];
char g_process[64];
struct sigaction g_previous[32];

// Minimal formatting helpers that are safe inside a signal handler.
size_t Append(char* out, size_t at, size_t size, const char* text) {
    while (*text && at + 1 < size) out[at++] = *text++;
    out[at] = '\0';
    return at;
}

size_t AppendNumber(char* out, size_t at, size_t size, long long value) {
    char digits[24];
    int n = 0;
    const bool negative = value < 0;
    unsigned long long v = negative ? 0ull - static_cast<unsigned long long>(value)
                                    : static_cast<unsigned long long>(value);
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v && n < 23);
    if (negative) at = Append(out, at, size, "-");
    while (n > 0 && at + 1 < size) out[at++] = digits[--n];
    out[at] = '\0';
    return at;
}

void OnFatalSignal(int signo, siginfo_t*, void*) {
    if (g_folder[0]) {
        char path[700];
        size_t at = Append(path, 0, sizeof path, g_folder);
        at = Append(path, at, sizeof path, "/");
        at = Append(path, at, sizeof path, g_process);
        at = Append(path, at, sizeof path, "-");
        at = AppendNumber(path, at, sizeof path, getpid());
        at = Append(path, at, sizeof path, "-");
        at = AppendNumber(path, at, sizeof path, static_cast<long long>(time(nullptr)));
        Append(path, at, sizeof path, ".txt");
        const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            char head[256];
            size_t n = Append(head, 0, sizeof head, "process: ");
            n = Append(head, n, sizeof head, g_process);
            n = Append(head, n, sizeof head, "\npid: ");
            n = AppendNumber(head, n, sizeof head, getpid());
            n = Append(head, n, sizeof head, "\nsignal: ");
            n = AppendNumber(head, n, sizeof head, signo);
            n = Append(head, n, sizeof head, "\ntime: ");
            n = AppendNumber(head, n, sizeof head, static_cast<long long>(time(nullptr)));
            n = Append(head, n, sizeof head, " (seconds since 1970-01-01 UTC)\nbacktrace:\n");
            (void)!write(fd, head, n);
            void* frames[64];
            const int count = backtrace(frames, 64);
            backtrace_symbols_fd(frames, count, fd);
            close(fd);
        }
    }
    // Give the signal its usual effect.
    signal(signo, SIG_DFL);
    raise(signo);
}

__attribute__((constructor)) void InstallHandlers() {
    const std::string folder = zelvo::StateFolder().string();
    // A folder name that does not fit is not cut short (that would write elsewhere):
    // no crash file is written then.
    const std::string crash = folder + "/crash";
    if (!folder.empty() && crash.size() < sizeof g_folder) {
        mkdir(crash.c_str(), 0700);
        std::memcpy(g_folder, crash.c_str(), crash.size() + 1);
    }
    char name[64] = {};
    const int fd = open("/proc/self/comm", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        const ssize_t n = read(fd, name, sizeof name - 1);
        close(fd);
        for (ssize_t i = 0; i < n; ++i) {
            if (name[i] == '\n' || name[i] == '/') name[i] = i + 1 == n ? '\0' : '_';
        }
    }
    std::snprintf(g_process, sizeof g_process, "%s", name[0] ? name : "process");
    // backtrace() loads libgcc on first use, which is not safe in a handler: do it now.
    void* warm[1];
    backtrace(warm, 1);

    struct sigaction action {};
    action.sa_sigaction = OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signo : kSignals) sigaction(signo, &action, &g_previous[signo]);
}

__attribute__((destructor)) void RemoveHandlers() {
    for (int signo : kSignals) sigaction(signo, &g_previous[signo], nullptr);
}

}  // namespace
