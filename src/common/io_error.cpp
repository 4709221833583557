#include "common/io_error.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "common/os_file.h"

#ifdef _WIN32
#include <windows.h>
#endif

// Whether `code` is one of the program's own, with a meaning of its own.
static bool isOwnCode(int code) {
  switch (code) {
    case IoFileNotFound:
    case IoPathNotFound:
    case IoTooManyOpenFiles:
    case IoAccessDenied:
    case IoInvalidHandle:
    case IoLockViolation:
    case IoReadPastEnd:
    case IoDiskFull:
    case IoFileNotOpen:
    case IoWriteProtected:
    case IoUnknownUnit:
    case IoDriveNotReady:
    case IoUnknownCommand:
    case IoDataError:
    case IoBadRequestLength:
    case IoSeekError:
    case IoUnknownMedia:
    case IoSectorNotFound:
    case IoOutOfPaper:
    case IoWriteFault:
    case IoReadFault:
    case IoCpuLimit:
    case IoGeneralFailure: return true;
    default: return false;
  }
}

// An error with no meaning of its own here passes as its own number, unless
// that number would read as one of the program's codes or not fit an exit
// status (or read as success): then it is a device fault of its kind.
static int passedOn(int osError, bool reading) {
  if (osError > 0 && osError < 256 && !isOwnCode(osError)) return osError;
  return reading ? IoReadFault : IoWriteFault;
}

int MapOsError(int osError, IoStep step) {
  const bool reading = step == StepOpenExisting || step == StepRead;
#ifdef _WIN32
  // Windows error numbers already are the DOS codes; the drive errors 19..31
  // are the DOS critical errors 150..162.
  switch (osError) {
    case ERROR_FILE_NOT_FOUND: return step == StepCreate ? IoPathNotFound : IoFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY: return IoPathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES: return IoTooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return IoAccessDenied;
    case ERROR_INVALID_HANDLE: return IoInvalidHandle;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_FILE_TOO_LARGE: return IoDiskFull;
    case ERROR_IO_DEVICE: return reading ? IoReadFault : IoWriteFault;
    default:
      if (osError >= ERROR_WRITE_PROTECT && osError <= ERROR_GEN_FAILURE)
        return IoWriteProtected + (osError - ERROR_WRITE_PROTECT);
      return passedOn(osError, reading);
  }
#else
  switch (osError) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return IoDiskFull;
    case ENOENT: return step == StepCreate ? IoPathNotFound : IoFileNotFound;
    case ENOTDIR: return IoPathNotFound;
    case EMFILE:
    case ENFILE: return IoTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR: return IoAccessDenied;
    case EBADF: return IoInvalidHandle;
    case EROFS: return IoWriteProtected;
    case ENXIO:
    case ENODEV:
#ifdef ENOMEDIUM
    case ENOMEDIUM:
#endif
      return IoDriveNotReady;
    case EIO: return reading ? IoReadFault : IoWriteFault;
    default: return passedOn(osError, reading);
  }
#endif
}

static char* putHex4(char* p, unsigned value) {
  static const char digits[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) *p++ = digits[(value >> shift) & 0xF];
  return p;
}

int FormatFatalLine(int code, FatalLocation where, char* out) {
  static const char head[] = "Runtime error ";
  char* p = out;
  for (const char* s = head; *s; ++s) *p++ = *s;
  const unsigned c = static_cast<unsigned>(code) % 1000;
  *p++ = static_cast<char>('0' + c / 100);
  *p++ = static_cast<char>('0' + c / 10 % 10);
  *p++ = static_cast<char>('0' + c % 10);
  for (const char* s = " at "; *s; ++s) *p++ = *s;
  p = putHex4(p, where.segment);
  *p++ = ':';
  p = putHex4(p, where.offset);
  *p++ = '.';
  *p++ = '\r';
  *p++ = '\n';
  return static_cast<int>(p - out);
}

static volatile std::sig_atomic_t ending = 0;

void FatalIoErrorFromSignal(int code, FatalLocation where) {
  if (!ending) FatalIoError(code, where);
}

void FatalIoError(int code, FatalLocation where) {
  ending = 1;
  char line[FatalLineSize];
  const int length = FormatFatalLine(code, where, line);
  OsWriteStdout(line, static_cast<size_t>(length));
  // _Exit: no atexit handlers, no stdio flush; what reached the disk stays.
  std::_Exit(code);
}
