// Failure codes, fatal-line locations and the one fatal exit of the program.
#pragma once

#include <cstdint>

// Every code the program can end with. Values keep their DOS meaning, so a
// sysop's old notes on the game's utilities still read right.
enum IoErrorCode : int {
  IoFileNotFound = 2,
  IoPathNotFound = 3,
  IoTooManyOpenFiles = 4,
  IoAccessDenied = 5,
  IoInvalidHandle = 6,
  IoLockViolation = 33,  // another run holds the game directory
  IoReadPastEnd = 100,   // a record read came up short
  IoDiskFull = 101,      // a write came up short, or no space left
  IoFileNotOpen = 103,   // "User.dat" could not be opened, for any reason
  IoWriteProtected = 150,
  IoDriveNotReady = 152,
  IoWriteFault = 160,
  IoReadFault = 161,
  IoCpuLimit = 200,  // the run's CPU time limit was reached
  // The other DOS drive errors; only Windows reports them (as 20..31).
  IoUnknownUnit = 151,
  IoUnknownCommand = 153,
  IoDataError = 154,  // CRC
  IoBadRequestLength = 155,
  IoSeekError = 156,
  IoUnknownMedia = 157,
  IoSectorNotFound = 158,
  IoOutOfPaper = 159,
  IoGeneralFailure = 162,
};

// What kind of call failed: the same system error means different things
// for a read and a write (EIO), or for opening and creating (ENOENT).
enum IoStep { StepOpenExisting, StepCreate, StepRead, StepWrite, StepClose };

// The one place that turns an operating-system error number into a code.
int MapOsError(int osError, IoStep step);

// Where a failure happened, printed as SSSS:OOOO. The segment names the file,
// the offset the step; cinderlattice-maint(1) lists them all.
enum FatalSegment : uint16_t {
  SegmentGameFile = 0x0001,
  SegmentScoreList = 0x0002,
  SegmentUserList = 0x0003,
  SegmentStart = 0x0004,  // before any file: standard files, the account
};
enum FatalOffset : uint16_t {
  OffsetGameOpen = 0x0010,  // opening or measuring "User.dat"
  OffsetGameRead = 0x0011,
  OffsetGameWrite = 0x0012,
  OffsetGameClose = 0x0013,

  OffsetProbeCreate = 0x0020,  // creating the provisional bulletin
  OffsetProbeWrite = 0x0021,   // writing its provisional title
  OffsetProbeClose = 0x0022,   // closing it (or the probe) again
  OffsetReopenRead = 0x0023,   // re-opening it for reading
  OffsetReadClose = 0x0024,    // closing that reading handle
  OffsetCreate = 0x0025,       // creating (emptying) it for this run
  OffsetWrite = 0x0026,        // writing its text
  OffsetClose = 0x0027,        // closing it at the end

  OffsetStandardFiles = 0x0030,    // a closed standard descriptor could not be put on /dev/null
  OffsetLookAtDirectory = 0x0031,  // the working directory could not be opened for its lock, or looked at
  OffsetSharedDirectory = 0x0032,  // root, in a directory that other accounts may write
  OffsetBecomeOwner = 0x0033,      // root could not become the directory's owner
  OffsetAnotherRun = 0x0034,       // another run holds the game directory's lock
  OffsetUntrustedLink = 0x0035,    // root, through a link that another account could aim
  OffsetCpuLimit = 0x0036,         // the CPU time limit ended the run
};

struct FatalLocation {
  uint16_t segment;
  uint16_t offset;
};

// The length of the fatal line, CR LF included: every code prints as three
// digits and every location as nine characters.
constexpr int FatalLineSize = 33;

// Writes "Runtime error CCC at SSSS:OOOO." CR LF to standard output and ends
// the process with `code` as exit status. Nothing is flushed, completed or
// restored on the way out.
[[noreturn]] void FatalIoError(int code, FatalLocation where);

// The same from a signal handler (it is async-signal-safe), except that it
// returns at once when a fatal line is already on its way out, so that line
// and its code stand.
void FatalIoErrorFromSignal(int code, FatalLocation where);

// Formats the fatal line into `out` (FatalLineSize bytes); returns its length.
int FormatFatalLine(int code, FatalLocation where, char* out);
