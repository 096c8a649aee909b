#pragma once
// Mouse events and flags as OpenCV's highgui numbers them: the view reports the mouse
// with these, and the region drag reads them.

namespace zelvo::pixmute {

inline constexpr int kEventMouseMove = 0;
inline constexpr int kEventLButtonDown = 1;
inline constexpr int kEventRButtonDown = 2;
inline constexpr int kEventMButtonDown = 3;
inline constexpr int kEventLButtonUp = 4;
inline constexpr int kEventRButtonUp = 5;
inline constexpr int kEventMButtonUp = 6;
inline constexpr int kEventLButtonDblClk = 7;

inline constexpr int kFlagLButton = 1;
inline constexpr int kFlagRButton = 2;
inline constexpr int kFlagMButton = 4;
inline constexpr int kFlagCtrlKey = 8;
inline constexpr int kFlagShiftKey = 16;
inline constexpr int kFlagAltKey = 32;

}  // namespace zelvo::pixmute
