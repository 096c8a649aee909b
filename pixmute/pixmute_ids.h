#pragma once
// Resource numbers of the blur tool: the main dialog template, its controls and icon.
// Each control's objectName is its number, so tests find controls by id.

namespace zelvo::pixmute {

inline constexpr int IDD_PIXMUTE_DIALOG = 102;
inline constexpr int IDR_MAINFRAME = 128;

inline constexpr int IDC_CLOSE = 1;  // the dialog's OK button, "종료"
inline constexpr int IDC_RESET = 1001;
inline constexpr int IDC_PRINT = 1003;
inline constexpr int IDC_IMAGE_HOST = 1004;
inline constexpr int IDC_IMAGE_GROUP = 1005;
inline constexpr int IDC_SAVE = 1006;

}  // namespace zelvo::pixmute
