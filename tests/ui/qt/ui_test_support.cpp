/*
 * Gives the dialog tests their surroundings: a throwaway home folder, a timer that answers modal
 * windows from inside their own event loops, the glossary's terms, and a gate that holds a run at
 * its file open. MakeIsolatedHome fills the path that IsolatedHome returns and that the exit
 * handler deletes. CloseMessageBox builds a handler for ModalWatch, whose timer keeps offering it
 * the active window until it accepts one.
 */
#include "ui_test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace velkaro::test {

namespace {
std::filesystem::path g_home;

void RemoveIsolatedHome() {
  std::error_code ignored;
  std::filesystem::remove_all(g_home, ignored);
}
}  // namespace

const std::filesystem::path& IsolatedHome() { return g_home; }

void MakeIsolatedHome() {
  std::string pattern = (std::filesystem::temp_directory_path() / "velkaro-ui-home-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so pattern holds the real folder name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot create a temporary home");
  }
  g_home = pattern;
  std::atexit(RemoveIsolatedHome);
  setenv("HOME", g_home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (g_home / ".config").c_str(), 1);
  setenv("XDG_DATA_HOME", (g_home / ".local/share").c_str(), 1);
  setenv("XDG_CACHE_HOME", (g_home / ".cache").c_str(), 1);
}

ModalWatch::ModalWatch(std::function<bool(QWidget*)> handle) : m_handle(std::move(handle)) {
  m_timer.setInterval(5);
  QObject::connect(&m_timer, &QTimer::timeout, [this] {
    // A pop-up comes first, since it can be open on top of a modal window.
    QWidget* modal = QApplication::activePopupWidget();
    if (modal == nullptr) {
      modal = QApplication::activeModalWidget();
    }
    if (modal == nullptr || m_done) {
      return;
    }
    if (m_handle(modal)) {
      m_done = true;
      m_timer.stop();
    }
  });
  m_timer.start();
}

ModalWatch::~ModalWatch() { m_timer.stop(); }

std::function<bool(QWidget*)> CloseMessageBox(SeenBox* seen) {
  return [seen](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    // False here makes the watch ask again at its next tick, so a box not yet shown is not missed.
    if (box == nullptr || !box->isVisible()) {
      return false;
    }
    // Everything is recorded before the click below, which ends the box. `seen` must outlive the
    // returned function.
    seen->seen = true;
    seen->caption = box->windowTitle();
    seen->text = box->text();
    seen->icon = box->icon();
    seen->buttons = box->standardButtons();
    seen->buttonCount = static_cast<int>(box->buttons().size());
    seen->parent = box->parentWidget();
    seen->modal = box->isModal();
    if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
      ok->click();
    } else {
      box->reject();
    }
    return true;
  };
}

QHash<QString, QString> GlossaryTerms(const QString& path, velkaro::Language language) {
  QHash<QString, QString> terms;
  const auto all = velkaro::AllLanguages();
  const auto found = std::find(all.begin(), all.end(), language);
  QFile file(path);
  if (found == all.end() || !file.open(QIODevice::ReadOnly)) return terms;
  // A language's place in AllLanguages() is its column, so the table must keep that order.
  const auto column = static_cast<qsizetype>(found - all.begin());
  // Its table: a row per term, English first, then a column per language.
  for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
    if (!line.startsWith(QLatin1String("| ")) || line.startsWith(QLatin1String("| English |"))) continue;
    QStringList cells = line.split(QLatin1Char('|'));
    // Drops the empty pieces outside the outer bars: "| a | b |" splits into four, of which the
    // middle two stay.
    cells = cells.mid(1, cells.size() - 2);
    if (cells.size() != static_cast<qsizetype>(all.size())) continue;
    terms.insert(cells[0].trimmed(), cells[column].trimmed());
  }
  return terms;
}

int GateFileOps::Open(const char* path, int flags, mode_t mode) noexcept {
  {
    std::unique_lock lock(m_mutex);
    m_entered = true;
    m_changed.notify_all();
    // m_open is never reset, so after Release later opens pass without waiting.
    m_changed.wait(lock, [this] { return m_open; });
  }
  return FileOps::Open(path, flags, mode);
}

void GateFileOps::Release() {
  {
    std::lock_guard lock(m_mutex);
    m_open = true;
  }
  m_changed.notify_all();
}

bool GateFileOps::Entered() const {
  std::lock_guard lock(m_mutex);
  return m_entered;
}

}  // namespace velkaro::test
