#pragma once
// The library's one I/O thread, started by the first VantelInit and ended by the last
// VantelTerm. Every socket operation and every callback runs on it.

#include <asio.hpp>
#include <functional>

namespace zelvo::vantel {

// The running context, or null before VantelInit / after the last VantelTerm.
asio::io_context* Io();
bool OnIoThread();
// Counted start and stop. The last stop calls `beforeLastStop` (which may post final
// work), lets the thread run what was posted, then joins it. False when not running
// or when called from the I/O thread.
void StartRuntime();
bool StopRuntime(const std::function<void()>& beforeLastStop);

}  // namespace zelvo::vantel
