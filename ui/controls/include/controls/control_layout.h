// The main dialog's controls, one row each: what both dialogs show and where.
// The Qt dialog builds its widgets from this table; the Win32 dialog is built
// by the resource compiler from its resource script, whose template the
// Windows tests hold to this table by reading the live window.
//
// Constants only: usable from any thread. The captions are English; each
// dialog shows them through words::Tr.
#pragma once

#include <array>

#include "controls/control_ids.h"
#include "words/catalog.h"

namespace velkaro::ui {

// What a control is, which decides its window class and behaviour.
enum class ControlKind {
  DefaultButton,  // the push button that Enter presses
  PushButton,     // any other push button
  RadioButton,    // one choice of a radio group, checked by a click or the arrow keys
  Label,          // static text, left-aligned and wrapped within its rectangle
  ProgressBar,    // the run's progress, smooth and framed, without text
  GroupBox,       // a titled frame drawn beneath the controls it surrounds; takes no clicks
};

// The value of the dialog that a radio button sets; its place among the
// group's buttons, in table order, is the value.
enum class RadioGroup {
  None,        // not a radio button
  Edition,     // m_nEdition: a GameEdition
  Resolution,  // m_nResolution: a ResolutionPreset
};

// A rectangle in dialog units: x and widths in quarters of the dialog font's
// average character width, y and heights in eighths of its height.
struct DialogRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct DialogControl {
  int id;  // from controls/control_ids.h; IDC_STATIC for a control the code never addresses
  ControlKind kind;
  // In English, ASCII; empty for the progress bar. Marked Untranslated where the
  // dialogs translate it (po/dialogs/); names and sizes are shown as they are.
  const char* caption;
  RadioGroup radioGroup;
  bool startsGroup;  // begins a group of controls, which the arrow keys move within
  bool tabStop;      // Tab stops on it; a radio group is reached through its checked button instead
  DialogRect rect;
};

inline constexpr const char* kMainDialogCaption = "Velkaro Widescreen";
inline constexpr DialogRect kMainDialogRect{0, 0, 171, 170};

// In tab order, which is also the stacking order, from the top.
inline constexpr std::array<DialogControl, 11> kMainDialogControls{{
    // TRANSLATORS: The button that asks for the game's file and patches it.
    {IDC_GO,
     ControlKind::DefaultButton,
     words::Untranslated("Go!").data(),
     RadioGroup::None,
     false,
     true,
     {15, 147, 50, 16}},
    {IDCANCEL,
     ControlKind::PushButton,
     words::Untranslated("Cancel").data(),
     RadioGroup::None,
     false,
     true,
     {104, 147, 50, 16}},
    {IDC_STATIC,
     ControlKind::Label,
     // TRANSLATORS: Beside the resolution choices: set the game's own display
     // option to 640 x 480, which the patch makes play at the chosen size.
     words::Untranslated("In game display resolution options use 640 x 480 to play").data(),
     RadioGroup::None,
     true,
     false,
     {81, 73, 72, 27}},
    {IDC_RES_1280X720, ControlKind::RadioButton, "1280 x 720", RadioGroup::Resolution, true, false, {12, 72, 52, 10}},
    {IDC_RES_1366X768, ControlKind::RadioButton, "1366 x 768", RadioGroup::Resolution, false, false, {12, 87, 52, 10}},
    {IDC_RES_1920X1080,
     ControlKind::RadioButton,
     "1920 x 1080",
     RadioGroup::Resolution,
     false,
     false,
     {12, 102, 56, 10}},
    {IDC_PROGRESS, ControlKind::ProgressBar, "", RadioGroup::None, false, false, {7, 126, 157, 14}},
    {IDC_EDITION_1, ControlKind::RadioButton, "Velkaro 1", RadioGroup::Edition, true, false, {12, 20, 117, 10}},
    {IDC_EDITION_2, ControlKind::RadioButton, "Velkaro 2", RadioGroup::Edition, false, false, {12, 33, 117, 10}},
    {IDC_STATIC,
     ControlKind::GroupBox,
     words::Untranslated("Select version").data(),
     RadioGroup::None,
     false,
     false,
     {7, 7, 157, 47}},
    {IDC_STATIC,
     ControlKind::GroupBox,
     words::Untranslated("Select resolution").data(),
     RadioGroup::None,
     false,
     false,
     {7, 58, 157, 61}},
}};

}  // namespace velkaro::ui
