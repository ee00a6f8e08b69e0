// Shared pieces of the dialog tests: an isolated home folder, the application
// object as the tests' QApplication, a watcher that handles modal windows as
// they appear, a file-ops gate that holds a run, and file helpers.
#pragma once

#include <QHash>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <QtTest>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <vector>

#include "qt/velkaro_widescreen_app.h"
#include "support/file_bytes.h"
#include "support/stretch_files.h"
#include "system/file_io.h"
#include "system/user_language.h"

namespace velkaro::test {

using Bytes = std::vector<std::uint8_t>;

// The temporary HOME (also XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME
// below it) that the test process runs with.
const std::filesystem::path& IsolatedHome();

// Sets up the isolated home, removed when the process exits; call first thing in main().
void MakeIsolatedHome();

// Calls `handle` with the active pop-up or else the active modal window, if
// any, every few milliseconds
// while an event loop runs, until it returns true or the watch is destroyed.
class ModalWatch {
 public:
  explicit ModalWatch(std::function<bool(QWidget* modal)> handle);
  ~ModalWatch();
  ModalWatch(const ModalWatch&) = delete;
  ModalWatch& operator=(const ModalWatch&) = delete;
  bool Done() const { return m_done; }

 private:
  std::function<bool(QWidget*)> m_handle;
  QTimer m_timer;
  bool m_done = false;
};

// What a message box showed.
struct SeenBox {
  bool seen = false;
  QString caption;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  int buttonCount = 0;
  QPointer<QWidget> parent;
  bool modal = false;
};

// Records the next message box into `seen` and closes it with OK.
std::function<bool(QWidget*)> CloseMessageBox(SeenBox* seen);

// The terms of the glossary file `path` (po/glossary.md) in `language`, by
// their English; for English its own column. Empty for a language without a
// column (the pseudo-languages) or a file that cannot be read.
QHash<QString, QString> GlossaryTerms(const QString& path, velkaro::Language language);

// File operations whose Open waits until the test releases it, to hold a run
// while the test acts on the dialog. Thread-safe.
class GateFileOps : public FileOps {
 public:
  int Open(const char* path, int flags, mode_t mode) noexcept override;
  void Release();
  bool Entered() const;

 private:
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_entered = false;
  bool m_open = false;
};

using velkaro::testing::ReadBytes;
using velkaro::testing::WriteBytes;
// Game files: GameFile(AsInCode(edition, size)) is the edition's code holding
// `size` as it lies in the game, between filler.
using velkaro::GameEdition;
using velkaro::kOriginalSize;
using velkaro::testing::AsInCode;
using velkaro::testing::GameFile;

}  // namespace velkaro::test

// main() for a test class: the isolated home, then the application object,
// given an extra toolkit option that it must ignore, speaking English whatever
// the machine's locale, then the tests.
#define VELKARO_UI_TEST_MAIN(TestClass)            \
  int main(int argc, char** argv) {                \
    velkaro::test::MakeIsolatedHome();             \
    char reverse[] = "-reverse";                   \
    char* appArgv[] = {argv[0], reverse, nullptr}; \
    CVelkaro_WidescreenApp app(2, appArgv);        \
    app.UseLanguage(velkaro::Language::kEnglish);  \
    TestClass tc;                                  \
    return QTest::qExec(&tc, argc, argv);          \
  }
