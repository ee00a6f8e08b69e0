// What a patch run must report when the file layer fails at one step, the
// same on every platform. Each platform's test fails the step through its own
// FileOps (patch/file_io_posix_test.cpp, file_io_win32_test.cpp) and expects the
// code it injected back in the outcome, untranslated.
#pragma once

#include "patch/edit.h"

namespace velkaro::testing {

enum class RunFault {
  OpenMissing,      // the file is not there
  OpenDenied,       // the file may not be opened for writing
  Held,             // another holder has the file
  Stat,             // the open file's type or size cannot be taken
  ScanRead,         // a read of the scan
  Seek,             // the seek to the stretch before writing
  Write,            // the write of the replacement
  ShortWrite,       // a write that puts half its bytes, then one that fails
  Sync,             // the flush to disk after writing
  ReadBack,         // the read-back after the flush
  ReadBackDiffers,  // the read-back succeeds with other bytes; no call fails
  Close,            // the close after a confirmed write
};

struct RunFaultCase {
  const char* name;
  RunFault fault;
  bool keepFailing;     // every later call of the step fails too, the restore's included
  PatchStatus status;   // what the run ends with
  FileContent content;  // what the outcome says the stretch holds
};

inline constexpr RunFaultCase kRunFaults[] = {
    {"open: missing", RunFault::OpenMissing, false, PatchStatus::CannotOpen, FileContent::Original},
    {"open: denied", RunFault::OpenDenied, false, PatchStatus::CannotOpen, FileContent::Original},
    {"open: held", RunFault::Held, false, PatchStatus::Locked, FileContent::Original},
    {"stat", RunFault::Stat, false, PatchStatus::ReadFailed, FileContent::Original},
    {"scan read", RunFault::ScanRead, false, PatchStatus::ReadFailed, FileContent::Original},
    {"seek before writing", RunFault::Seek, false, PatchStatus::WriteFailed, FileContent::Original},
    {"write", RunFault::Write, false, PatchStatus::WriteFailed, FileContent::Original},
    {"short write, restored", RunFault::ShortWrite, false, PatchStatus::WriteFailed, FileContent::Original},
    {"short write, restore fails", RunFault::ShortWrite, true, PatchStatus::WriteFailed, FileContent::Unknown},
    {"sync", RunFault::Sync, false, PatchStatus::WriteFailed, FileContent::Original},
    {"sync, restore fails", RunFault::Sync, true, PatchStatus::WriteFailed, FileContent::Unknown},
    {"read back", RunFault::ReadBack, false, PatchStatus::VerifyFailed, FileContent::Original},
    {"read back differs", RunFault::ReadBackDiffers, false, PatchStatus::VerifyFailed, FileContent::Original},
    {"close", RunFault::Close, false, PatchStatus::WriteFailed, FileContent::Replacement},
};

}  // namespace velkaro::testing
