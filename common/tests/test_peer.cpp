// zelvo-test-peer: the other process in the tests of the platform layer. It registers a
// message endpoint and prints what reaches it, holds a single-instance lock, or
// crashes with or without the crash-dump library loaded. Every line it prints is
// flushed at once, so a test can wait for it.

#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "zelvo/dynamic_library.h"
#include "zelvo/message_endpoint.h"
#include "zelvo/paths.h"
#include "zelvo/single_instance.h"
#include "zelvo/window_message.h"

namespace {

void Usage(FILE* out) {
    std::fprintf(out,
                 "Usage: zelvo-test-peer endpoint --title TITLE [--class CLASS] [--gate FILE]\n"
                 "       zelvo-test-peer lock NAME\n"
                 "       zelvo-test-peer crash segv|abort [--farsk]\n"
                 "       zelvo-test-peer layout LIBRARY\n"
                 "\n"
                 "  endpoint  registers a window endpoint and prints each message it gets;\n"
                 "            with --gate a WM_COPYDATA handler waits until FILE exists\n"
                 "  lock      takes the lock NAME, prints the outcome and holds it until\n"
                 "            standard input ends\n"
                 "  crash     dies by SIGSEGV or SIGABRT, with libFarsk.so loaded on request\n"
                 "  layout    prints where this copy finds its files and whether it binds\n"
                 "            libLIBRARY.so\n");
}

void Say(const std::string& line) {
    const std::string text = line + "\n";  // may hold NUL bytes of a payload
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

const char* Arg(int argc, char** argv, const char* name) {
    for (int i = 2; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], name)) return argv[i + 1];
    }
    return nullptr;
}

bool HasFlag(int argc, char** argv, const char* name) {
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], name)) return true;
    }
    return false;
}

// Holds the handler until the test creates the gate file (bounded, so a failing test
// never leaves the peer hanging).
void WaitForGate(const std::string& gate) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::error_code ec;
    while (!std::filesystem::exists(gate, ec) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

int RunEndpoint(int argc, char** argv) {
    const char* title = Arg(argc, argv, "--title");
    const char* windowClass = Arg(argc, argv, "--class");
    const char* gate = Arg(argc, argv, "--gate");
    if (!title) {
        Usage(stderr);
        return 2;
    }
    zelvo::MessageWindow window([gate](uint32_t msg, zelvo::WPARAM w, zelvo::LPARAM l) {
        if (msg == zelvo::WM_COPYDATA) {
            const auto* data = reinterpret_cast<const zelvo::COPYDATASTRUCT*>(l);
            // Long payloads are shown by their start: the test reads the length.
            const std::string bytes(static_cast<const char*>(data->lpData),
                                    std::min<size_t>(data->cbData, 80));
            Say("copydata " + std::to_string(w) + " " + std::to_string(data->dwData) + " " +
                std::to_string(data->cbData) + " [" + bytes + "]");
            if (gate) {
                Say("copydata-waiting");
                WaitForGate(gate);
                Say("copydata-done");
            }
            return 1000 + static_cast<zelvo::LRESULT>(data->cbData);
        }
        Say("msg " + std::to_string(msg) + " " + std::to_string(w) + " " + std::to_string(l));
        if (msg == zelvo::WM_CLOSE) QCoreApplication::quit();
        return static_cast<zelvo::LRESULT>(w + static_cast<zelvo::WPARAM>(l));
    });
    zelvo::MessageEndpoint endpoint(&window);
    endpoint.SetBringToFrontHandler([] { Say("front"); });
    if (!endpoint.Listen(windowClass ? windowClass : "", title)) {
        Say("listen-failed");
        return 1;
    }
    Say("ready");
    return QCoreApplication::exec();
}

int RunLock(int argc, char** argv) {
    if (argc < 3) {
        Usage(stderr);
        return 2;
    }
    zelvo::SingleInstanceLock lock;
    switch (lock.Acquire(argv[2])) {
        case zelvo::SingleInstanceLock::Result::Created:
            Say("Created");
            break;
        case zelvo::SingleInstanceLock::Result::ExistedAlready:
            Say("ExistedAlready");
            return 0;
        case zelvo::SingleInstanceLock::Result::Failed:
            Say("Failed " + std::to_string(lock.LastError()));
            return 1;
    }
    int c;
    while ((c = std::fgetc(stdin)) != EOF) {
    }
    return 0;
}

int RunCrash(int argc, char** argv) {
    if (argc < 3) {
        Usage(stderr);
        return 2;
    }
    const std::string how = argv[2];
    if (how != "segv" && how != "abort") {
        Usage(stderr);
        return 2;
    }
    // The test wants the signal, not a core file in its working folder.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    prctl(PR_SET_DUMPABLE, 0);
    zelvo::DynamicLibrary farsk;
    if (HasFlag(argc, argv, "--farsk")) {
        if (!farsk.Open("Farsk")) {
            Say("no-farsk");
            return 1;
        }
        Say("farsk-loaded");
    }
    if (how == "abort") std::abort();
    // A real access fault: a write to a page that allows no access.
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) return 1;
    *static_cast<volatile int*>(page) = 1;
    return 0;
}

}  // namespace

// Where a copy of this program placed in some folder looks for its files.
int RunLayout(int argc, char** argv) {
    if (argc < 3) {
        Usage(stderr);
        return 2;
    }
    Say("program-folder " + zelvo::ProgramFolder().string());
    Say("defaults " + zelvo::DefaultsFolder().string());
    zelvo::DynamicLibrary library;
    Say(library.Open(argv[2]) ? "bound" : "not-bound");
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 2 || !std::strcmp(argv[1], "--help")) {
        Usage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    QCoreApplication app(argc, argv);
    const std::string mode = argv[1];
    if (mode == "endpoint") return RunEndpoint(argc, argv);
    if (mode == "lock") return RunLock(argc, argv);
    if (mode == "crash") return RunCrash(argc, argv);
    if (mode == "layout") return RunLayout(argc, argv);
    Usage(stderr);
    return 2;
}
