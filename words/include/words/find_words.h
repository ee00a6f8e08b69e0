// The finder's words: what find says about the sources it read (a store's
// file, a registry key, a folder a value names), the folders it searched and
// skipped, the files it could not read, and that it found nothing. Every
// line goes to standard error. Pure: nothing is printed here; nothing throws
// but memory exhaustion; any thread.
#pragma once

#include "discovery/exe_search.h"
#include "discovery/game_folders.h"
#include "words/outcome_words.h"

namespace velkaro::words {

// find's one line when it found nothing: with or without the hint that
// --verbose says where it searched.
Line NothingFoundLine(bool verbose);

// find's notes for --verbose: a source or a folder to search skipped, a file
// not read, and which folder is searched and why.
Line SourceNoteLine(const SourceNote& note);
Line SearchNoteLine(const SearchNote& note);
Line SearchingLine(const GameFolder& folder);

}  // namespace velkaro::words
