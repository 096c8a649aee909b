#pragma once
// Private window messages of Kronvel.Client.

#include "zelvo/window_message.h"

namespace zelvo::kronvel {

inline constexpr uint32_t WM_NET_EVENT = zelvo::WM_USER + 100;       // 0x464, lParam = event
inline constexpr uint32_t WM_CLIENT_HIDE = zelvo::WM_USER + 101;     // 0x465
inline constexpr uint32_t WM_CLIENT_QUIT = zelvo::WM_USER + 102;     // 0x466
inline constexpr uint32_t WM_CLIENT_SHOW = zelvo::WM_USER + 103;     // 0x467, wParam = show cmd
inline constexpr uint32_t WM_NET_DISCONNECT = zelvo::WM_USER + 104;  // 0x468
inline constexpr uint32_t WM_SYNC_RESULT = zelvo::WM_USER + 105;     // 0x469, wParam 1 = success

// Timers of the window besides the schedule's SYNC_TIMER_ID (1): the one-shot retry
// after a failure, and the bound on the wait for a connection or an answer.
inline constexpr uintptr_t kRetryTimerId = 2;
inline constexpr uintptr_t kBoundTimerId = 3;

}  // namespace zelvo::kronvel
