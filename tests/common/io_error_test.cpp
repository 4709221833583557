#include "common/io_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <set>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

struct MappingCase {
  const char* name;
  int osError;
  IoStep step;
  int code;
};

#ifdef _WIN32
// Windows error numbers are the DOS codes; each condition gives what it
// gives on POSIX.
const MappingCase MappingCases[] = {
    {"no space on write", ERROR_DISK_FULL, StepWrite, 101},
    {"handle disk full", ERROR_HANDLE_DISK_FULL, StepWrite, 101},
    {"missing file on open", ERROR_FILE_NOT_FOUND, StepOpenExisting, 2},
    {"missing file on create", ERROR_FILE_NOT_FOUND, StepCreate, 3},
    {"missing directory", ERROR_PATH_NOT_FOUND, StepCreate, 3},
    {"too many open files", ERROR_TOO_MANY_OPEN_FILES, StepCreate, 4},
    {"access", ERROR_ACCESS_DENIED, StepCreate, 5},
    {"bad handle", ERROR_INVALID_HANDLE, StepRead, 6},
    {"write-protected", ERROR_WRITE_PROTECT, StepCreate, 150},
    {"drive not ready", ERROR_NOT_READY, StepOpenExisting, 152},
    {"write fault", ERROR_WRITE_FAULT, StepWrite, 160},
    {"read fault", ERROR_READ_FAULT, StepRead, 161},
    {"unknown unit", ERROR_BAD_UNIT, StepRead, 151},
    {"data error", ERROR_CRC, StepRead, 154},
    {"sector not found", ERROR_SECTOR_NOT_FOUND, StepWrite, 158},
    {"general failure", ERROR_GEN_FAILURE, StepClose, 162},
    {"a system number that reads as one of our codes", ERROR_TOO_MANY_SEM_REQUESTS, StepWrite, 160},
    {"a system number that reads as a data error", ERROR_LABEL_TOO_LONG, StepRead, 161},
    {"a system number that reads as sector not found", ERROR_NOT_LOCKED, StepWrite, 160},
    {"a system number that reads as drive not ready", ERROR_INVALID_EVENT_COUNT, StepClose, 160},
    {"a system number above an exit status", ERROR_OPERATION_ABORTED, StepRead, 161},
    {"another system number passes through", ERROR_SEM_IS_SET, StepRead, ERROR_SEM_IS_SET},
    {"device error on read", ERROR_IO_DEVICE, StepRead, 161},
    {"device error on write", ERROR_IO_DEVICE, StepWrite, 160},
};
#else
const MappingCase MappingCases[] = {
    {"no space on write", ENOSPC, StepWrite, 101},
    {"quota on write", EDQUOT, StepWrite, 101},
    {"file too large", EFBIG, StepWrite, 101},
    {"missing file on open", ENOENT, StepOpenExisting, 2},
    {"missing directory on create", ENOENT, StepCreate, 3},
    {"not a directory", ENOTDIR, StepCreate, 3},
    {"process descriptors", EMFILE, StepCreate, 4},
    {"system descriptors", ENFILE, StepOpenExisting, 4},
    {"access", EACCES, StepCreate, 5},
    {"permission", EPERM, StepOpenExisting, 5},
    {"directory", EISDIR, StepCreate, 5},
    {"bad handle", EBADF, StepRead, 6},
    {"read-only file system", EROFS, StepCreate, 150},
    {"no device", ENXIO, StepOpenExisting, 152},
    {"no such device", ENODEV, StepRead, 152},
    {"no medium", ENOMEDIUM, StepCreate, 152},
    {"device error on read", EIO, StepRead, 161},
    {"device error on write", EIO, StepWrite, 160},
    {"device error on close", EIO, StepClose, 160},
    {"other error passes through", ENOLINK, StepRead, ENOLINK},
    {"network unreachable is not disk full", ENETUNREACH, StepWrite, 160},
    {"aborted connection is not a failed open", ECONNABORTED, StepRead, 161},
    {"network down is not a short read", ENETDOWN, StepRead, 161},
    {"a math domain error is not another run's lock", EDOM, StepWrite, 160},
};
#endif

// Numbers no system gives for a failure must never read as success, nor
// wrap into another code as an exit status.
const MappingCase GuardCases[] = {
    {"no error number on a read", 0, StepRead, 161},
    {"no error number on a write", 0, StepWrite, 160},
    {"an exit status of 256 would read as success", 256, StepRead, 161},
    {"above an exit status on a read", 300, StepOpenExisting, 161},
    {"above an exit status on a close", 256 + 5, StepClose, 160},
    {"negative", -5, StepWrite, 160},
};

TEST(MapOsError, EachConditionKeepsItsDosMeaning) {
  for (const MappingCase& c : MappingCases) EXPECT_EQ(MapOsError(c.osError, c.step), c.code) << c.name;
  for (const MappingCase& c : GuardCases) EXPECT_EQ(MapOsError(c.osError, c.step), c.code) << c.name;
}

// The codes that cinderlattice-maint(1) explains, each with its one
// meaning: the entries ".TP" then ".B N" of its EXIT STATUS.
std::set<int> ManualCodes() {
  std::ifstream in(CINDERLATTICE_SOURCE_DIR "/docs/man/cinderlattice-maint.1", std::ios::binary);
  std::set<int> codes;
  bool inSection = false, entry = false;
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, 4, ".SH ") == 0) inSection = line == ".SH EXIT STATUS";
    if (inSection && entry && line.compare(0, 3, ".B ") == 0) {
      const std::string number = line.substr(3);
      if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos)
        codes.insert(std::stoi(number));
    }
    entry = line == ".TP";
  }
  return codes;
}

// Whatever number the system gives, the run ends with a code the man page
// explains, or with a number that none of its codes uses.
TEST(MapOsError, EveryCodeIsOneTheManualExplainsOrTheSystemsOwn) {
  const std::set<int> explained = ManualCodes();
  ASSERT_TRUE(explained.count(2) && explained.count(161)) << "the man page's table of codes was not found";
  std::set<int> produced;
  for (int os_error = -2; os_error < 20000; ++os_error) {
    for (IoStep step : {StepOpenExisting, StepCreate, StepRead, StepWrite, StepClose}) {
      const int code = MapOsError(os_error, step);
      ASSERT_TRUE(code > 0 && code < 256) << os_error;
      if (explained.count(code)) {
        produced.insert(code);
        continue;
      }
      EXPECT_EQ(code, os_error) << "an unexplained code that is not the system's own number";
    }
  }
  // And each code it lists that a system error can give is given here, but
  // the drive errors that only Windows reports.
  std::set<int> expected = explained;
  // Short reads, a failed game-file open, a held lock and the CPU limit are
  // the run's own findings, no system error.
  for (int code : {IoReadPastEnd, IoFileNotOpen, IoLockViolation, IoCpuLimit}) expected.erase(code);
#ifndef _WIN32
  for (int code : {IoUnknownUnit, IoUnknownCommand, IoDataError, IoBadRequestLength, IoSeekError, IoUnknownMedia,
                   IoSectorNotFound, IoOutOfPaper, IoGeneralFailure})
    expected.erase(code);
#endif
  EXPECT_EQ(produced, expected);
}

TEST(FatalLine, FormatsCodeAndLocation) {
  struct Case {
    int code;
    FatalLocation where;
    const char* line;
  } cases[] = {
      {5, {0x0002, 0x0025}, "Runtime error 005 at 0002:0025.\r\n"},
      {103, {0x0001, 0x0010}, "Runtime error 103 at 0001:0010.\r\n"},
      {161, {0xABCD, 0x00EF}, "Runtime error 161 at ABCD:00EF.\r\n"},
  };
  for (const Case& c : cases) {
    char out[FatalLineSize];
    const int length = FormatFatalLine(c.code, c.where, out);
    EXPECT_EQ(length, FatalLineSize);
    EXPECT_EQ(std::string(out, static_cast<size_t>(length)), c.line);
  }
}

}  // namespace
