#pragma once
// The notification that the blur tool posts to the suite's search program: a save was
// attempted, or the tool's window is closing.

#include <cstdint>

#include "zelvo/window_message.h"

namespace zelvo::pixmute {

inline constexpr uint32_t WM_IMAGE_NOTIFY = zelvo::WM_USER + 220;  // 0x4DC
inline constexpr zelvo::WPARAM IMAGE_NOTIFY_SAVED = 1;
inline constexpr zelvo::WPARAM IMAGE_NOTIFY_CLOSED = 2;

// The search program's window.
inline constexpr const char* kSearchWindowTitle = "Findora";
inline constexpr const char* kDialogClass = "#32770";

// Posts WM_IMAGE_NOTIFY (lParam 0) to the search window; true when it was delivered,
// false (and nothing sent) when no such window exists.
bool NotifySearchWindow(zelvo::WPARAM what);

}  // namespace zelvo::pixmute
