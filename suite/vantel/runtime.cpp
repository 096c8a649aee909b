#include "runtime.h"

#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace zelvo::vantel {
namespace {

struct Runtime {
    asio::io_context io{1};
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    std::thread thread;
    int users = 0;
};

std::mutex g_runtimeMutex;
// Never destroyed at static clean-up: a program that ends without VantelTerm must not
// join or destroy a running thread there.
Runtime* g_runtime = nullptr;

// The caller holds g_runtimeMutex. The thread's id is stored under that lock, before
// any object exists whose callback could run on the thread and ask.
bool OnIoThreadLocked() {
    return g_runtime && std::this_thread::get_id() == g_runtime->thread.get_id();
}

}  // namespace

asio::io_context* Io() {
    std::lock_guard lock(g_runtimeMutex);
    return g_runtime ? &g_runtime->io : nullptr;
}

bool OnIoThread() {
    std::lock_guard lock(g_runtimeMutex);
    return OnIoThreadLocked();
}

void StartRuntime() {
    std::lock_guard lock(g_runtimeMutex);
    if (g_runtime) {
        ++g_runtime->users;
        return;
    }
    g_runtime = new Runtime;
    g_runtime->users = 1;
    g_runtime->work.emplace(asio::make_work_guard(g_runtime->io));
    {
        // Creates the socket services (and their epoll descriptor) before the thread
        // starts waiting on them, instead of lazily from whichever thread comes first.
        asio::ip::tcp::socket warmUp(g_runtime->io);
    }
    g_runtime->thread = std::thread([io = &g_runtime->io] { io->run(); });
}

bool StopRuntime(const std::function<void()>& beforeLastStop) {
    Runtime* ending = nullptr;
    {
        std::lock_guard lock(g_runtimeMutex);
        if (!g_runtime || OnIoThreadLocked()) return false;
        if (--g_runtime->users > 0) return true;
        ending = g_runtime;
    }
    beforeLastStop();
    {
        std::lock_guard lock(g_runtimeMutex);
        g_runtime = nullptr;
    }
    // Work posted before this point (the objects' closing) runs first, then the loop ends.
    asio::post(ending->io, [io = &ending->io] { io->stop(); });
    ending->thread.join();
    delete ending;
    return true;
}

}  // namespace zelvo::vantel
