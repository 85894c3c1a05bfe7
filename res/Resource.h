// Resource numbers: dialog templates, strings, the icon, and the control and
// command IDs the program's dialogs address.
#pragma once

// Dialog templates.
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDD_PARAMETERS = 101;
inline constexpr int IDD_TESSARO_DIALOG = 102;

// Strings.
inline constexpr int IDS_OLE_INIT_FAILED = 100;
inline constexpr int IDS_ABOUTBOX = 101;

// Icon.
inline constexpr int IDR_MAINFRAME = 128;

// System-menu command of the About entry; the four low bits are free for the
// platform, so 16 to 31 all mean About.
inline constexpr unsigned IDM_ABOUTBOX = 0x0010;

// Main dialog.
inline constexpr int IDC_PROGRESS = 1000;
inline constexpr int IDC_DPI300 = 1004;
inline constexpr int IDC_TURBO = 1005;
inline constexpr int IDC_ADVANCED = 1009;

// "Filtering parameters" dialog.
inline constexpr int IDC_LUMA_CENTER = 1008;
inline constexpr int IDC_LUMA_EXTENT = 1009;
inline constexpr int IDC_VARIANCE_THRESHOLD = 1010;
inline constexpr int IDC_VARIANCE_EXTENT = 1011;
inline constexpr int IDC_DEFAULTS = 1012;
