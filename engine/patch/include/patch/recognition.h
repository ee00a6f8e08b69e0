// Recognising a whole executable: one read, front to back, finds every
// recognised stretch of both editions (see model/stretch.h for what counts),
// and the file's SHA-256 when asked.
//
// Nothing here throws or prints: ends are status values, system failures carry
// their error code. Everything may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/patch_table.h"
#include "model/progress.h"
#include "model/scanner.h"
#include "model/stretch.h"
#include "patch/edit.h"
#include "patch/patch_error.h"
#include "sha256/sha256.h"

namespace velkaro {

struct Recognition {
  // Found (at least one edition's stretch), NotFound, or why the file could not
  // be read: CannotOpen, NotRegularFile, Locked, ReadFailed.
  PatchStatus status = PatchStatus::NotFound;
  std::filesystem::path file;
  std::error_code error{};
  bool unlocked = false;  // the file system cannot lock: read without a lock
  // Every recognised stretch of both editions, in file order.
  std::vector<FoundStretch> stretches;
  // The file's SHA-256 from the same read, when asked for and the read went through.
  std::optional<Sha256Digest> sha256;

  // The found stretches in file order (the same as `stretches`).
  std::vector<FoundStretch> InFileOrder() const;
  // The edition's recognised stretches, in file order.
  std::vector<FoundStretch> Of(GameEdition edition) const;
  // Whether some edition has more than one recognised stretch: which one is
  // the game's code cannot be told.
  bool SeveralOfOneEdition() const;
};

// The scan that Recognize makes of the blocks it reads, in pieces of any
// size: Feed each in order, then Finish once. Memory exhaustion throws std::bad_alloc from Feed
// and Finish, which the caller reports; nothing else throws. One thread at a
// time.
class RecognitionScan {
 public:
  // Hashes with `hash` too when it is not null; it must have been fed nothing
  // and outlive the scan.
  explicit RecognitionScan(Sha256* hash = nullptr);
  RecognitionScan(const RecognitionScan&) = delete;
  RecognitionScan& operator=(const RecognitionScan&) = delete;

  // Scans (and hashes) the file's next bytes.
  void Feed(std::span<const std::uint8_t> block);
  // Ends the file: Found or NotFound with every recognised stretch in file
  // order and the SHA-256 when hashing, or ReadFailed (PatchErrc::DigestFailed)
  // where the hash failed. `file` and `unlocked` are left for the caller.
  Recognition Finish();

 private:
  void Visit(GameEdition edition, std::uint64_t offset, std::span<const std::uint8_t> window);

  Sha256* hash_;
  CandidateScanner scanners_[2];
  CandidateScanner::Visit visitors_[2];
  std::vector<FoundStretch> stretches_;
};

// Reads `path` once, front to back, and finds every recognised stretch of
// both editions, and the file's SHA-256 when `digest` is set. The file is
// opened read-only (a read-only file can be inspected) and shared with
// readers only, so a patch run in progress is refused (Locked) rather than
// read half-written. A file whose length changes while it is read is
// ReadFailed (Errc::ChangedWhileRead). `meter` (may be null) sees the scan; it is
// not finished here.
Recognition Recognize(const std::filesystem::path& path, ProgressMeter* meter, const PatchOptions& options = {},
                      bool digest = false);
// Recognize with the SHA-256 computed by `hash`, which must have been fed
// nothing: if it fails, the file is ReadFailed (PatchErrc::DigestFailed), never
// reported without its hash.
Recognition Recognize(const std::filesystem::path& path, ProgressMeter* meter, const PatchOptions& options,
                      Sha256& hash);

}  // namespace velkaro
