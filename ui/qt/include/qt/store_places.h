// The file chooser's view of where games live: the store folders on this
// machine in its sidebar, each named for what it is, and the hidden entries
// of a folder shown once the chooser is inside a hidden folder (a Flatpak's
// ~/.var/app/..., Steam's ~/.local/share/...). Main thread only.
#pragma once

#include <QObject>
#include <QString>
#include <mutex>
#include <thread>
#include <vector>

#include "discovery/game_folders.h"

class QFileDialog;

// Looks for the store places on a worker thread, so that a slow disk never
// holds up the window that wants them. Called from the thread that made it,
// which Found() reaches once the places are in. A discovery that fails (out of
// memory, no thread to run on) finds no places; it is never an error.
class StorePlaceSearch : public QObject {
  Q_OBJECT

 public:
  explicit StorePlaceSearch(QObject* parent = nullptr);
  // Waits for a discovery still under way; what it finds is dropped.
  ~StorePlaceSearch() override;
  StorePlaceSearch(const StorePlaceSearch&) = delete;
  StorePlaceSearch& operator=(const StorePlaceSearch&) = delete;

  // Starts discovery through `ops`, which must outlive the search; once only:
  // later calls do nothing.
  void Start(velkaro::PlaceOps& ops);
  // Whether Start() has been called.
  bool Started() const { return m_started; }
  // Whether the places are in (Found() has been emitted).
  bool Done() const { return m_done; }
  // The places discovery found; empty until Done().
  const std::vector<velkaro::StorePlace>& Places() const { return m_places; }

 signals:
  // The places are in; emitted once, on the search's thread.
  void Found();

 private:
  // Takes the worker's places over, on the search's thread.
  void Deliver();

  std::thread m_worker;
  std::mutex m_mutex;
  std::vector<velkaro::StorePlace> m_handed;  // the worker's places, guarded by m_mutex
  std::vector<velkaro::StorePlace> m_places;
  bool m_started = false;
  bool m_done = false;
};

// The sidebar name of a kind of store folder.
QString StorePlaceName(velkaro::PlaceKind kind);

// Appends `places` to the chooser's sidebar (after its own entries, each
// folder once) under their kinds' names, with the path as the tool tip, and
// widens the sidebar to show every entry's name whole. The chooser must be the
// toolkit's own (DontUseNativeDialog); it may be open already.
void AddStorePlaces(QFileDialog& chooser, const std::vector<velkaro::StorePlace>& places);

// Lists hidden entries too whenever the chooser's folder is, or is inside, a
// hidden folder; elsewhere they stay hidden, as the chooser has them.
void ShowHiddenInsideHiddenFolders(QFileDialog& chooser);
