#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "common/io_error.h"

namespace {

struct MappingCase {
  const char* name;
  int os_error;
  IoStep step;
  int code;
};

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
};

TEST(MapOsError, EachConditionKeepsItsDosMeaning) {
  for (const MappingCase& c : MappingCases) EXPECT_EQ(MapOsError(c.os_error, c.step), c.code) << c.name;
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
    char out[40];
    const int length = FormatFatalLine(c.code, c.where, out);
    EXPECT_EQ(std::string(out, static_cast<size_t>(length)), c.line);
  }
}

}  // namespace
