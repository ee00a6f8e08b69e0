// Identifiers of the main dialog's controls, the same in both dialogs: the
// Win32 resource script lays its template out with them and the Qt dialog
// numbers its widgets by them. Plain macros, since the resource compiler reads
// this file too.
#pragma once

#define IDC_RES_1280X720 1000
#define IDC_RES_1366X768 1001
#define IDC_RES_1920X1080 1002
#define IDC_GO 1003
#define IDC_PROGRESS 1004
#define IDC_EDITION_1 1005
#define IDC_EDITION_2 1006

// The system's own identifier of the cancel command, and that of controls the
// code never addresses; defined alike by the Windows headers when they come first.
#ifndef IDCANCEL
#define IDCANCEL 2
#endif
#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
