#include "qt/store_places.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHash>
#include <QListView>
#include <QMetaObject>
#include <QPointer>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <exception>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "shown_text.h"
#include "words/catalog.h"

namespace {

// The role under which the chooser's sidebar model keeps each entry's URL.
constexpr int kSidebarUrlRole = Qt::UserRole + 1;

QString PathText(const std::filesystem::path& path) {
  return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

// Widens the chooser's sidebar, taking the width from the folder view beside
// it, until every entry's name shows whole; never narrows it.
void FitSidebarToNames(QListView& sidebar) {
  auto* splitter = qobject_cast<QSplitter*>(sidebar.parentWidget());
  if (splitter == nullptr || splitter->count() < 2 || splitter->widget(0) != &sidebar || !sidebar.isVisible()) return;
  // The widest entry as the sidebar's delegate lays it out (icon, name and
  // margins, from the font's metrics), the frame, and room for a vertical
  // scroll bar, which appears when the chooser is made short.
  const int needed = sidebar.sizeHintForColumn(0) + 2 * sidebar.spacing() + 2 * sidebar.frameWidth() +
                     sidebar.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &sidebar);
  QList<int> sizes = splitter->sizes();
  if (sizes.size() < 2 || sizes[0] >= needed) return;
  const int more = needed - sizes[0];
  sizes[0] = needed;
  sizes[1] -= more;
  splitter->setSizes(sizes);
}

// Fits the sidebar once its chooser has been shown and laid out, then goes.
class FitWhenShown : public QObject {
 public:
  FitWhenShown(QFileDialog& chooser, QListView& sidebar) : QObject(&chooser), m_sidebar(&sidebar) {
    chooser.installEventFilter(this);
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      watched->removeEventFilter(this);
      QTimer::singleShot(0, this, [this] {
        if (m_sidebar != nullptr) FitSidebarToNames(*m_sidebar);
        deleteLater();
      });
    }
    return false;
  }

 private:
  QPointer<QListView> m_sidebar;
};

bool InsideHiddenFolder(const QString& folder) {
  const QStringList parts = QDir::cleanPath(QDir(folder).absolutePath()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
  for (const QString& part : parts) {
    if (part.startsWith(QLatin1Char('.')) && part != QLatin1String(".") && part != QLatin1String("..")) return true;
  }
  return false;
}

}  // namespace

StorePlaceSearch::StorePlaceSearch(QObject* parent) : QObject(parent) {}

StorePlaceSearch::~StorePlaceSearch() {
  // The worker's hand-over, if it is posted by now, goes with this object's posted events.
  if (m_worker.joinable()) m_worker.join();
}

void StorePlaceSearch::Start(velkaro::PlaceOps& ops) {
  if (m_started) return;
  m_started = true;
  try {
    m_worker = std::thread([this, &ops] {
      // Nothing may leave the thread: an exception here would end the program.
      try {
        std::vector<velkaro::StorePlace> found;
        try {
          found = velkaro::DiscoverGames(ops).places;
        } catch (const std::exception&) {
          found.clear();  // out of memory while looking: no places
        }
        {
          std::lock_guard lock(m_mutex);
          m_handed = std::move(found);
        }
        QMetaObject::invokeMethod(this, &StorePlaceSearch::Deliver, Qt::QueuedConnection);
      } catch (const std::exception&) {
        // The hand-over could not be posted: the places never come.
        return;
      }
    });
  } catch (const std::system_error&) {
    Deliver();  // no thread: no places
  }
}

void StorePlaceSearch::Deliver() {
  {
    std::lock_guard lock(m_mutex);
    m_places = std::move(m_handed);
  }
  m_done = true;
  emit Found();
}

QString StorePlaceName(velkaro::GameSource store, bool removable) {
  using velkaro::GameSource;
  switch (store) {
    // The store names (Steam, Heroic, Lutris, Wine, Minigalaxy, itch, Amazon) stay as they are.
    case GameSource::Steam:
      // TRANSLATORS: Places in the file chooser's sidebar, each a game store's
      // folder; the store's name stays as it is.
      return velkaro::ui::ToQString(removable ? velkaro::words::Tr("Steam library (SD card)")
                                              : velkaro::words::Tr("Steam library"));
    case GameSource::Heroic: return velkaro::ui::ToQString(velkaro::words::Tr("Heroic games"));
    case GameSource::Lutris: return velkaro::ui::ToQString(velkaro::words::Tr("Lutris games"));
    case GameSource::Wine: return velkaro::ui::ToQString(velkaro::words::Tr("Wine drive C"));
    case GameSource::Minigalaxy: return velkaro::ui::ToQString(velkaro::words::Tr("Minigalaxy games"));
    case GameSource::Itch: return velkaro::ui::ToQString(velkaro::words::Tr("itch games"));
    case GameSource::Amazon: return velkaro::ui::ToQString(velkaro::words::Tr("Amazon games"));
    // No store folder of theirs is ever found.
    case GameSource::Gog:
    case GameSource::Installer:
    case GameSource::Bottles:
    case GameSource::Legendary:
    case GameSource::PlayOnLinux:
    case GameSource::Proton:
    case GameSource::SteamShortcut:
    case GameSource::Epic:
    case GameSource::Ubisoft: break;
  }
  return {};
}

void AddStorePlaces(QFileDialog& chooser, const std::vector<velkaro::StorePlace>& places) {
  QList<QUrl> urls = chooser.sidebarUrls();
  auto names = std::make_shared<QHash<QUrl, QString>>();
  for (const velkaro::StorePlace& place : places) {
    const QUrl url = QUrl::fromLocalFile(PathText(place.folder));
    if (names->contains(url) || urls.contains(url)) continue;
    urls << url;
    names->insert(url, StorePlaceName(place.store, place.removable));
  }
  if (names->isEmpty()) return;
  chooser.setSidebarUrls(urls);

  auto* sidebar = chooser.findChild<QListView*>(QStringLiteral("sidebar"));
  if (sidebar == nullptr || sidebar->model() == nullptr) return;
  QAbstractItemModel* model = sidebar->model();
  // The sidebar renames an entry to its folder's name whenever the folder's
  // details change: the kind's name is put back each time.
  auto rename = [model, names] {
    for (int row = 0; row < model->rowCount(); ++row) {
      const QModelIndex index = model->index(row, 0);
      const auto name = names->constFind(index.data(kSidebarUrlRole).toUrl());
      if (name == names->constEnd()) continue;
      if (index.data(Qt::DisplayRole).toString() != *name) model->setData(index, *name, Qt::DisplayRole);
      const QString tip = QDir::toNativeSeparators(name.key().toLocalFile());
      if (index.data(Qt::ToolTipRole).toString() != tip) model->setData(index, tip, Qt::ToolTipRole);
    }
  };
  rename();
  if (chooser.isVisible()) {
    FitSidebarToNames(*sidebar);
  } else {
    new FitWhenShown(chooser, *sidebar);  // owned by the chooser
  }
  QObject::connect(model, &QAbstractItemModel::dataChanged, &chooser, rename);
  QObject::connect(model, &QAbstractItemModel::rowsInserted, &chooser, rename);
}

void ShowHiddenInsideHiddenFolders(QFileDialog& chooser) {
  auto* model = chooser.findChild<QFileSystemModel*>();
  if (model == nullptr) return;
  // Hidden entries that the user asked for (the chooser's context menu) stay shown everywhere.
  auto added = std::make_shared<bool>(false);
  auto follow = [&chooser, added](const QString& folder) {
    const QDir::Filters filters = chooser.filter();
    if (InsideHiddenFolder(folder)) {
      if (!filters.testFlag(QDir::Hidden)) {
        *added = true;
        chooser.setFilter(filters | QDir::Hidden);
      }
    } else if (*added) {
      *added = false;
      chooser.setFilter(filters & ~QDir::Hidden);
    }
  };
  follow(chooser.directory().absolutePath());
  QObject::connect(model, &QFileSystemModel::rootPathChanged, &chooser, follow);
}
