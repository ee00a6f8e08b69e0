// The file chooser's view of where games live: the store folders on this
// machine in its sidebar, each named for what it is, and the hidden entries
// of a folder shown once the chooser is inside a hidden folder (a Flatpak's
// ~/.var/app/..., Steam's ~/.local/share/...). Main thread only.
#pragma once

#include <QString>
#include <vector>

#include "discovery/game_folders.h"

class QFileDialog;

// The sidebar name of a kind of store folder.
QString StorePlaceName(velkaro::PlaceKind kind);

// Appends `places` to the chooser's sidebar (after its own entries, each
// folder once) under their kinds' names, with the path as the tool tip.
// The chooser must be the toolkit's own (DontUseNativeDialog).
void AddStorePlaces(QFileDialog& chooser, const std::vector<velkaro::StorePlace>& places);

// Lists hidden entries too whenever the chooser's folder is, or is inside, a
// hidden folder; elsewhere they stay hidden, as the chooser has them.
void ShowHiddenInsideHiddenFolders(QFileDialog& chooser);
