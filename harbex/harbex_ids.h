#pragma once
// Control ids of Harbex's dialog templates. Each widget's objectName is its id in
// decimal, so that tests find controls by id.

#include "zelvo/control_name.h"

namespace zelvo::harbex {

// Common buttons.
inline constexpr int IDOK_BUTTON = 1;
inline constexpr int IDCANCEL_BUTTON = 2;

// Export dialog (template 102).
inline constexpr int IDC_OPEN_FOLDER = 101;
inline constexpr int IDC_FREE_SPACE = 1001;
inline constexpr int IDC_DATE_ENTRIES = 1003;
inline constexpr int IDC_LABEL_DRIVE = 1007;
inline constexpr int IDC_LABEL_EXPORT_TIME = 1008;
inline constexpr int IDC_GROUP_CHANNELS = 1009;
inline constexpr int IDC_DRIVE_LIST = 1010;
inline constexpr int IDC_SELECTED_SIZE = 1012;
inline constexpr int IDC_LABEL_SIZE = 1013;
inline constexpr int IDC_KIND_LIST = 1014;      // also in the backup type dialog (template 130)
inline constexpr int IDC_CHANNEL_FIRST = 7376;  // "CH 1"; box n is 7375 + n
inline constexpr int IDC_CHANNEL_LAST = 7407;   // "CH 32"
inline constexpr int IDC_PROGRESS = 7409;
inline constexpr int IDC_BACKUP = 7410;
inline constexpr int IDC_STATUS = 7411;
inline constexpr int IDC_DAY_PICKER = 7413;
inline constexpr int IDC_START_TIME = 7414;
inline constexpr int IDC_END_TIME = 7415;
inline constexpr int IDC_SELECT_ALL = 7416;
inline constexpr int IDC_ESTIMATION = 7417;
inline constexpr int IDC_PERCENT = 7418;

inline constexpr int kChannelBoxes = 32;

using zelvo::ControlName;
using zelvo::FindControl;

}  // namespace zelvo::harbex
