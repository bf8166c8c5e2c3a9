// Resource identifiers of MshToTet: dialog templates, the About string, the program icon, the
// controls of the main dialog and the About command.
#pragma once

constexpr int IDD_ABOUTBOX = 100;        // dialog template of the About box
constexpr int IDS_ABOUTBOX = 101;        // string: text of the About menu item
constexpr int IDD_CONVERT_DIALOG = 102;  // dialog template of the main dialog
constexpr int IDR_MAINFRAME = 128;       // the program icon
constexpr int IDC_MSH_PATH = 1000;       // edit control holding the path
constexpr int IDC_FIND = 1001;           // push button "Find"
constexpr int IDC_CONVERT = 1002;        // push button "Convert"
constexpr int IDM_ABOUTBOX = 0x0010;     // command number of the About menu item
