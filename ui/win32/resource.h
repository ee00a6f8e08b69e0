// Identifiers of the dialog program's resources, shared by the resource script
// and the code. Plain macros, since the resource compiler reads this file too.
#pragma once

// Dialog templates.
#define IDD_ABOUT_DIALOG 100
#define IDD_MAIN_DIALOG 102

// Strings.
#define IDS_ABOUT_MENU 101

// Icon group.
#define IDI_APP_ICON 128

// Controls of the main dialog.
#define IDC_RES_1280X720 1000
#define IDC_RES_1366X768 1001
#define IDC_RES_1920X1080 1002
#define IDC_GO 1003
#define IDC_PROGRESS 1004
#define IDC_EDITION_1 1005
#define IDC_EDITION_2 1006

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif

// The About entry of the system menu: its low four bits are clear, since the
// system uses them, and it lies below the system's own commands (0xF000 on).
#define IDM_ABOUT 0x0010
