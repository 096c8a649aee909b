#pragma once
// Control ids of the backup client's dialog templates. Every widget carries its id as
// its objectName, so that tests and tools find controls by id.

#include "zelvo/control_name.h"

namespace zelvo::ostrel {

// Main window, template 102.
inline constexpr int IDD_OSTREL_DIALOG = 102;
inline constexpr int IDC_CALENDAR_FRAME = 1004;
inline constexpr int IDC_CHANNEL_FRAME = 1005;
inline constexpr int IDC_TRANSFER = 1007;
inline constexpr int IDC_STOP = 1008;
inline constexpr int IDC_OPTION = 1010;
inline constexpr int IDC_PROGRESS = 1011;
inline constexpr int IDC_TRANSFER_LIST = 1012;
inline constexpr int IDC_SERVER_TREE = 1015;
inline constexpr int IDC_CLOSE = 1018;
inline constexpr int IDC_SEARCH_MODE = 1020;
inline constexpr int IDC_SEARCH_MODE_LABEL = 1022;
inline constexpr int IDC_PROGRESS_LABEL = 1023;
inline constexpr int IDC_PERCENT_TEXT = 1013;  // percent of the running file
inline constexpr int IDC_FILE_TEXT = 1017;     // "File - ..." of the running file
inline constexpr int IDC_COUNTER_TEXT = 1031;  // "KB done/total KB - (files)"
inline constexpr int IDC_CHANNEL_TREE = 6000;
inline constexpr int IDC_CALENDAR = 6001;

// The About box, template 100, and its command in the window's context menu.
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDM_ABOUTBOX = 0x0010;
inline constexpr int IDS_ABOUTBOX = 101;
inline constexpr char kAboutItemText[] = "&About Ostrel...";
inline constexpr char kAboutCaption[] = "About Ostrel";
inline constexpr char kAboutVersionText[] = "Ostrel Version 1.0.1";

// Option dialog, template 152.
inline constexpr int IDD_OPTION_DIALOG = 152;
inline constexpr int IDC_OPTION_CHANGE = 1010;
inline constexpr int IDC_SPEED_SLIDER = 1019;
inline constexpr int IDC_BACKUP_PATH = 1021;
inline constexpr int IDC_BACKUP_PATH_LABEL = 1024;
inline constexpr int IDC_SPEED_LABEL = 1025;
inline constexpr int IDC_SPEED_MIN_LABEL = 1026;
inline constexpr int IDC_SPEED_MAX_LABEL = 1027;
inline constexpr int IDC_OPTION_EMPTY = 1028;

// Port dialog, template 157.
inline constexpr int IDD_PORT_DIALOG = 157;
inline constexpr int IDC_PORT_EDIT = 1029;
inline constexpr int IDC_PORT_LABEL = 1032;

// OK and Cancel of every dialog.
inline constexpr int IDC_OK = 1;
inline constexpr int IDC_CANCEL = 2;

// Popup menus: the server tree's (resource 149) and the transfer list's (153).
inline constexpr int IDR_SERVER_MENU = 149;
inline constexpr int IDR_TRANSFER_MENU = 153;
inline constexpr int ID_TRANSFER_CANCEL = 32775;

// Icon resources, drawn by us and kept in the resource file under their numbers.
inline constexpr int IDR_MAINFRAME = 128;
inline constexpr int IDI_TICK_OFF = 135;
inline constexpr int IDI_TICK_ON = 137;
inline constexpr int IDI_SERVER_CONNECTED = 145;
inline constexpr int IDI_SERVER_ROOT = 146;
inline constexpr int IDI_SERVER_DISCONNECTED = 148;

using zelvo::ControlName;
using zelvo::WithId;

}  // namespace zelvo::ostrel
