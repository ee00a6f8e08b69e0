// The main dialog and the About box in every language and both
// pseudo-languages, from the program's own translated resources: each shows the
// words layer's translation of its English, every text fits its control in the
// control's own font, no two controls overlap, and the mirrored pseudo-language
// is laid out right to left.
#include <gtest/gtest.h>
#include <windows.h>
// Declared in terms of windows.h:
#include <commctrl.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "controls/control_layout.h"
#include "controls/dialog_texts.h"
#include "system/text.h"
#include "system/user_language.h"
#include "win32/app_support.h"
#include "win32/dialog_language.h"
#include "win32/resource.h"
#include "win32/velkaro_widescreen_dlg.h"
#include "win32_test_support.h"
#include "words/catalog.h"

using namespace velkaro::test;
using velkaro::Language;

namespace {

// What a dialog shows in the current language: its caption and each control's
// text in template order (nothing for an icon or the progress bar).
struct DialogTexts {
  std::wstring caption;
  std::vector<std::wstring> controls;
};

// `english` in the current language.
std::wstring Shown(const char* english) { return velkaro::Widen(velkaro::words::Tr(english)); }

DialogTexts MainTexts() {
  // The caption is the product's name.
  DialogTexts texts{velkaro::Widen(velkaro::ui::kMainDialogCaption), {}};
  for (const velkaro::ui::DialogControl& control : velkaro::ui::kMainDialogControls) {
    texts.controls.push_back(Shown(control.caption));
  }
  return texts;
}

DialogTexts AboutTexts() {
  using namespace velkaro::ui;
  const std::string version = velkaro::words::Fill(velkaro::words::Tr(kAboutVersion), {{"version", "1.0"}});
  return {Shown(kAboutCaption), {L"", velkaro::Widen(version), Shown(kAboutCopyright), Shown(kAboutOk)}};
}

// How much of a control's client width its text may take: a button's frame
// and a radio button's circle are not the text's.
LONG TextRoom(HWND control, const RECT& client) {
  const LONG width = client.right - client.left;
  if (_wcsicmp(ClassName(control).c_str(), L"Button") != 0) return width;
  switch (GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK) {
    case BS_AUTORADIOBUTTON:
    case BS_RADIOBUTTON:
      // The circle is a menu check mark wide, and the text starts a little after it.
      return width - GetSystemMetrics(SM_CXMENUCHECK) - 2 * GetSystemMetrics(SM_CXEDGE);
    case BS_GROUPBOX:
      // The caption sits in the frame's line, indented past its corner at each end.
      return width - 4 * GetSystemMetrics(SM_CXEDGE) - 2 * GetSystemMetrics(SM_CXDLGFRAME);
    default:
      // A push button's 3-D frame and focus rectangle on each side.
      return width - 4 * GetSystemMetrics(SM_CXEDGE);
  }
}

// Every text fits its control: one line for buttons and one-line statics, as
// many lines as the control is tall for a wrapped static; measured with the
// control's own font (WM_GETFONT), mnemonics as drawn.
void ExpectTextsFit(HWND dialog) {
  for (HWND control : Children(dialog)) {
    const std::wstring text = WindowText(control);
    const LONG style = GetWindowLongW(control, GWL_STYLE);
    const bool isStatic = _wcsicmp(ClassName(control).c_str(), L"Static") == 0;
    if (text.empty() || (isStatic && (style & SS_TYPEMASK) == SS_ICON)) continue;
    SCOPED_TRACE(testing::Message() << "control " << GetDlgCtrlID(control) << ": " << velkaro::Narrow(text));
    RECT client{};
    ASSERT_TRUE(GetClientRect(control, &client));
    HDC dc = GetDC(control);
    ASSERT_NE(dc, nullptr);
    const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr) << "the control has no font of its own";
    const HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    const LONG room = TextRoom(control, client);
    const UINT prefix = isStatic && (style & SS_NOPREFIX) != 0 ? DT_NOPREFIX : 0;
    RECT needed{0, 0, room, 0};
    const LONG height = client.bottom - client.top;
    if (isStatic && height >= 2 * metrics.tmHeight) {
      DrawTextW(dc, text.c_str(), -1, &needed, DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | prefix);
      EXPECT_LE(needed.bottom - needed.top, height) << "the wrapped lines run below the control";
    } else {
      DrawTextW(dc, text.c_str(), -1, &needed, DT_CALCRECT | DT_SINGLELINE | prefix);
      EXPECT_LE(metrics.tmHeight, isStatic ? height : height + metrics.tmHeight / 2) << "too low for a line";
    }
    EXPECT_LE(needed.right - needed.left, room) << "the text is wider than the control's room for it";
    SelectObject(dc, old);
    ReleaseDC(control, dc);
  }
}

// No two controls overlap, but for a group box and what lies inside it, and
// every control lies inside the dialog's client area.
void ExpectNoOverlap(HWND dialog) {
  RECT area{};
  ASSERT_TRUE(GetClientRect(dialog, &area));
  const std::vector<HWND> children = Children(dialog);
  auto isGroup = [](HWND control) {
    return _wcsicmp(ClassName(control).c_str(), L"Button") == 0 &&
           (GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX;
  };
  auto contains = [](const RECT& outer, const RECT& inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
  };
  for (std::size_t i = 0; i < children.size(); ++i) {
    const RECT a = ChildRect(children[i]);
    EXPECT_TRUE(contains(area, a)) << "control " << i + 1 << " runs out of the dialog";
    for (std::size_t j = i + 1; j < children.size(); ++j) {
      const RECT b = ChildRect(children[j]);
      RECT both{};
      if (!IntersectRect(&both, &a, &b)) continue;
      const bool nested = (isGroup(children[i]) && contains(a, b)) || (isGroup(children[j]) && contains(b, a));
      EXPECT_TRUE(nested) << "controls " << i + 1 << " and " << j + 1 << " overlap";
    }
  }
}

// A dialog shows the current language's texts for its English, fits them, and
// is mirrored just when the language reads right to left.
void ExpectDialogInLanguage(HWND dialog, const DialogTexts& shown, Language language) {
  EXPECT_EQ(WindowText(dialog), shown.caption);
  const std::vector<HWND> children = Children(dialog);
  ASSERT_EQ(children.size(), shown.controls.size());
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (!shown.controls[i].empty()) {
      EXPECT_EQ(WindowText(children[i]), shown.controls[i]) << "control " << i + 1;
    }
  }
  const bool mirrored = (GetWindowLongW(dialog, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
  EXPECT_EQ(mirrored, velkaro::IsRightToLeft(language));
  ExpectTextsFit(dialog);
  ExpectNoOverlap(dialog);
}

class DialogLanguageTest : public testing::TestWithParam<Language> {
 protected:
  void SetUp() override { velkaro::words::UseLanguage(GetParam(), {&velkaro::words::DialogsDomain()}); }
  void TearDown() override { velkaro::words::UseLanguage(Language::kEnglish, {&velkaro::words::DialogsDomain()}); }
};

// Each language has templates and a string table of its own: none falls back
// to English unseen.
TEST_P(DialogLanguageTest, HasItsOwnTemplatesAndStrings) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  const LANGID language = velkaro::win32::ResourceLanguage(GetParam());
  for (UINT id : {IDD_MAIN_DIALOG, IDD_ABOUT_DIALOG}) {
    EXPECT_NE(FindResourceExW(instance, RT_DIALOG, MAKEINTRESOURCEW(id), language), nullptr) << id;
  }
  EXPECT_NE(FindResourceExW(instance, RT_STRING, MAKEINTRESOURCEW(IDS_ABOUT_MENU / 16 + 1), language), nullptr);
  EXPECT_EQ(velkaro::win32::LoadResString(instance, IDS_ABOUT_MENU), Shown(velkaro::ui::kAboutMenuEntry));
}

// The real dialog and its About box, opened from the system menu, in the language.
TEST_P(DialogLanguageTest, DialogAndAboutBoxShowTheirTextsWholeAndApart) {
  CVelkaro_WidescreenDlg dlg;
  std::thread driver([&] {
    HWND dialog = WaitForWindow([&] {
      HWND hwnd = dlg.GetSafeHwnd();
      return hwnd != nullptr && IsWindowVisible(hwnd) ? hwnd : nullptr;
    });
    if (dialog == nullptr) {
      ADD_FAILURE() << "the dialog did not appear";
      return;
    }
    EXPECT_TRUE(FlushPosted(dialog));
    ExpectDialogInLanguage(dialog, MainTexts(), GetParam());

    PostMessageW(dialog, WM_SYSCOMMAND, IDM_ABOUT, 0);
    HWND about = WaitForWindow([&] { return FindOwnedWindow(dialog, AboutTexts().caption.c_str()); });
    if (about == nullptr) {
      ADD_FAILURE() << "the About box did not appear";
    } else {
      EXPECT_TRUE(FlushPosted(about));
      ExpectDialogInLanguage(about, AboutTexts(), GetParam());
      PostMessageW(about, WM_COMMAND, IDOK, 0);
      EXPECT_TRUE(WaitUntil([&] { return !IsWindow(about); }));
    }
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  driver.join();
}

std::vector<Language> EveryLanguage() {
  std::vector<Language> languages(velkaro::AllLanguages().begin(), velkaro::AllLanguages().end());
  languages.push_back(Language::kPseudo);
  languages.push_back(Language::kPseudoMirrored);
  return languages;
}

INSTANTIATE_TEST_SUITE_P(Languages, DialogLanguageTest, testing::ValuesIn(EveryLanguage()),
                         [](const testing::TestParamInfo<Language>& info) {
                           std::string name(velkaro::LanguageTag(info.param));
                           std::erase(name, '-');
                           return name;
                         });

}  // namespace

int main(int argc, char** argv) { return velkaro::test::RunDialogTests(argc, argv); }
