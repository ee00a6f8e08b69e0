// Error codes as the engine reports them: the platform's own code kept, the
// engine's own conditions in words, and each kind worded for a message.
#include "system/error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>

#include "support/temp_dir.h"
#include "system/win32_handle.h"
#endif

namespace velkaro {
namespace {

struct MessageCase {
  const char* name;
  std::error_code code;
  std::string text;
};

void PrintTo(const MessageCase& c, std::ostream* out) { *out << c.name; }

class ErrorTextCase : public ::testing::TestWithParam<MessageCase> {};

TEST_P(ErrorTextCase, WordsTheCode) { EXPECT_EQ(ErrorText(GetParam().code), GetParam().text); }

const MessageCase kOwnWords[] = {
    {"ChangedWhileRead", Errc::ChangedWhileRead, "the file changed while it was read"},
    {"Held", Errc::Held, "another process holds the file open"},
    {"NotRegularFile", Errc::NotRegularFile, "not a regular file"},
    {"UnknownOwnValue", std::error_code(99, ErrorCategory()), "unknown error 99"},
};
INSTANTIATE_TEST_SUITE_P(Own, ErrorTextCase, ::testing::ValuesIn(kOwnWords),
                         [](const auto& info) { return std::string(info.param.name); });

#ifndef _WIN32
// The C library's words, as reports always gave them.
const MessageCase kPosixWords[] = {
    {"NoEntry", ErrnoCode(ENOENT), "No such file or directory"},
    {"Denied", ErrnoCode(EACCES), "Permission denied"},
    {"NoSpace", ErrnoCode(ENOSPC), "No space left on device"},
    {"OutOfMemory", OutOfMemory(), "Cannot allocate memory"},
};
INSTANTIATE_TEST_SUITE_P(Posix, ErrorTextCase, ::testing::ValuesIn(kPosixWords),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LastSystemError, IsErrnoInTheGenericCategory) {
  errno = EROFS;
  const std::error_code error = LastSystemError();
  EXPECT_EQ(error, std::error_code(EROFS, std::generic_category()));
  EXPECT_EQ(error, std::errc::read_only_file_system);
}
#else
// POSIX codes that the Windows C runtime knows by number only, in words.
const MessageCase kRuntimeWords[] = {
    {"OperationNotSupported", ErrnoCode(EOPNOTSUPP), "Operation not supported"},
    {"WouldBlock", ErrnoCode(EWOULDBLOCK), "Resource temporarily unavailable"},
    {"NoEntry", ErrnoCode(ENOENT), "No such file or directory"},
    {"UnknownWindowsCode", Win32Error(0x2FFFFFFF), "Windows error 805306367"},
};
INSTANTIATE_TEST_SUITE_P(Runtime, ErrorTextCase, ::testing::ValuesIn(kRuntimeWords),
                         [](const auto& info) { return std::string(info.param.name); });

// A Windows code keeps its own value and is worded by the system in English
// (Windows' words or Wine's), without the closing period and line break that
// would cut a report's sentence.
struct WindowsTextCase {
  const char* name;
  DWORD code;
  const char* windows;
  const char* wine;
};

void PrintTo(const WindowsTextCase& c, std::ostream* out) { *out << c.name; }

class WindowsText : public ::testing::TestWithParam<WindowsTextCase> {};

TEST_P(WindowsText, IsTheSystemsSentenceWithoutItsEnd) {
  const WindowsTextCase& c = GetParam();
  const std::error_code code = Win32Error(c.code);
  EXPECT_EQ(code.value(), static_cast<int>(c.code));
  const std::string text = ErrorText(code);
  EXPECT_TRUE(text == c.windows || text == c.wine) << text;
}

const WindowsTextCase kWindowsTexts[] = {
    {"FileNotFound", ERROR_FILE_NOT_FOUND, "The system cannot find the file specified", "File not found"},
    {"AccessDenied", ERROR_ACCESS_DENIED, "Access is denied", "Access denied"},
    {"SharingViolation", ERROR_SHARING_VIOLATION,
     "The process cannot access the file because it is being used by another process", "Sharing violation"},
    {"DiskFull", ERROR_DISK_FULL, "There is not enough space on the disk", "Disk full"},
};
INSTANTIATE_TEST_SUITE_P(System, WindowsText, ::testing::ValuesIn(kWindowsTexts),
                         [](const auto& info) { return std::string(info.param.name); });

// Code above the file layer tests Windows codes against std::errc
// conditions: the runtime must map every code those tests meet.
struct ConditionCase {
  const char* name;
  DWORD code;
  std::errc condition;
};

void PrintTo(const ConditionCase& c, std::ostream* out) { *out << c.name; }

class WindowsCondition : public ::testing::TestWithParam<ConditionCase> {};

TEST_P(WindowsCondition, MatchesItsPosixCondition) {
  EXPECT_EQ(Win32Error(GetParam().code), GetParam().condition);
  EXPECT_NE(Win32Error(GetParam().code), std::errc::io_error);
}

const ConditionCase kConditions[] = {
    {"FileNotFound", ERROR_FILE_NOT_FOUND, std::errc::no_such_file_or_directory},
    {"PathNotFound", ERROR_PATH_NOT_FOUND, std::errc::no_such_file_or_directory},
    {"AccessDenied", ERROR_ACCESS_DENIED, std::errc::permission_denied},
    {"PrivilegeNotHeld", ERROR_PRIVILEGE_NOT_HELD, std::errc::operation_not_permitted},
    {"SharingViolation", ERROR_SHARING_VIOLATION, std::errc::device_or_resource_busy},
    {"LockViolation", ERROR_LOCK_VIOLATION, std::errc::device_or_resource_busy},
    {"FileExists", ERROR_FILE_EXISTS, std::errc::file_exists},
    {"AlreadyExists", ERROR_ALREADY_EXISTS, std::errc::file_exists},
    {"Directory", ERROR_DIRECTORY, std::errc::not_a_directory},
    {"NotEnoughMemory", ERROR_NOT_ENOUGH_MEMORY, std::errc::not_enough_memory},
};
INSTANTIATE_TEST_SUITE_P(Mapped, WindowsCondition, ::testing::ValuesIn(kConditions),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LastSystemError, IsTheWindowsCodeUntranslated) {
  ::SetLastError(ERROR_SHARING_VIOLATION);
  EXPECT_EQ(LastSystemError(), std::error_code(ERROR_SHARING_VIOLATION, std::system_category()));
}

// Whether `file` can be opened with no sharing: not while a handle holds it.
bool OpensAlone(const std::filesystem::path& file) {
  const KernelHandle alone(
      ::CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return alone.IsOpen();
}

TEST(Win32Handle, ClosesWhatItHoldsOnceWhereverItWasMoved) {
  testing::TempDir dir;
  const auto file = dir.Write("held.bin", testing::Bytes(4, 0));
  const auto open = [&] {
    return KernelHandle(::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  };
  {
    KernelHandle first = open();
    ASSERT_TRUE(first.IsOpen());
    EXPECT_FALSE(OpensAlone(file));
    KernelHandle second = std::move(first);
    EXPECT_FALSE(first.IsOpen());  // NOLINT(bugprone-use-after-move): a moved-from holder holds nothing
    EXPECT_TRUE(second.IsOpen());
    EXPECT_FALSE(OpensAlone(file));
    second = open();  // the handle it held is closed, the new one held
    EXPECT_FALSE(OpensAlone(file));
    second.Reset();
    EXPECT_TRUE(OpensAlone(file));
    second = open();
  }
  EXPECT_TRUE(OpensAlone(file)) << "the holder's end closed its handle";
}
#endif

}  // namespace
}  // namespace velkaro
