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
#include "controls/control_ids.h"

// The About entry of the system menu: its low four bits are clear, since the
// system uses them, and it lies below the system's own commands (0xF000 on).
#define IDM_ABOUT 0x0010
