/*
 * Checks the DOS error table against fixed numbers and descriptions, the text given for numbers
 * outside it, and the mapping from errno. It also checks that a RuntimeError keeps the errno it
 * was thrown with after the global errno changes.
 */
#include "platform/errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>

#include "platform/dos_errors.h"

namespace platform {
namespace {

// Each name stands for the number the sysop has always read in the error log, with the same
// description beside it.
TEST(DosErrors, EachNameHasItsNumberAndDescription) {
  // Each row pairs a named constant with the literal number it must equal, so a renumbered
  // constant fails here.
  struct Case {
    int named;
    int number;
    const char* description;
  } cases[] = {
      {DosError::kNextWithoutFor, 1, "NEXT without FOR"},
      {DosError::kSyntaxError, 2, "Syntax Error"},
      {DosError::kReturnWithoutGosub, 3, "RETURN without GOSUB"},
      {DosError::kOutOfData, 4, "Out of DATA"},
      {DosError::kIllegalFunctionCall, 5, "Illegal Function Call"},
      {DosError::kOverflow, 6, "Overflow"},
      {DosError::kOutOfMemory, 7, "Out of Memory"},
      {DosError::kSubscriptOutOfRange, 9, "Subscript out of range"},
      {DosError::kDuplicateDefinition, 10, "Duplicate Definition"},
      {DosError::kDivisionByZero, 11, "Division by Zero"},
      {DosError::kTypeMismatch, 13, "Type Mismatch"},
      {DosError::kOutOfStringSpace, 14, "Out of String Space"},
      {DosError::kDeviceTimeout, 24, "Device Timeout"},
      {DosError::kForWithoutNext, 26, "FOR without NEXT"},
      {DosError::kWhileWithoutWend, 29, "WHILE without WEND"},
      {DosError::kWendWithoutWhile, 30, "WEND without WHILE"},
      {DosError::kFieldOverflow, 50, "FIELD overflow"},
      {DosError::kBadFileNumber, 52, "Bad File Number"},
      {DosError::kFileNotFound, 53, "File not found"},
      {DosError::kBadFileMode, 54, "Bad File Mode"},
      {DosError::kFileAlreadyOpen, 55, "File already OPEN"},
      {DosError::kDeviceIoError, 57, "Device I/O Error"},
      {DosError::kFileAlreadyExists, 58, "File Already Exists"},
      {DosError::kDiskFull, 61, "Disk Full"},
      {DosError::kInputPastEnd, 62, "Input Past End"},
      {DosError::kBadRecordNumber, 63, "Bad record number"},
      {DosError::kBadFileName, 64, "Bad file name"},
      {DosError::kDeviceUnavailable, 68, "Device unavailable"},
      {DosError::kPermissionDenied, 70, "Permission denied"},
      {DosError::kPathFileAccessError, 75, "Path/File access error"},
      {DosError::kPathNotFound, 76, "Path not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(c.named, c.number);
    // The description is looked up by the plain number, so it is tied to the number and not to the
    // name.
    EXPECT_EQ(DosErrorDescription(c.number), c.description);
  }
  // The table holds these rows and no others, each number once.
  EXPECT_EQ(std::size(kDosErrors), std::size(cases));
  // A duplicated number would collapse in the set and leave it smaller than the table.
  std::set<int> numbers;
  for (const DosErrorRow& row : kDosErrors) numbers.insert(row.number);
  EXPECT_EQ(numbers.size(), std::size(kDosErrors));
}

TEST(DosErrors, ANumberOutsideTheTableIsUndefined) {
  // These are gaps between table numbers (8, 12, 51, 56), the number just past the last one (77),
  // zero, a negative value and a far-off value.
  for (int number : {0, 8, 12, 51, 56, 77, -1, 1000}) {
    EXPECT_EQ(DosErrorDescription(number), "Undefined error") << number;
  }
}

TEST(ErrorNumberFromErrno, EachCauseHasItsNumber) {
  struct Case {
    int err;
    int number;
  } cases[] = {
      {ENOENT, 53}, {ENOSPC, 61},  {EDQUOT, 61},       {EACCES, 70}, {EPERM, 70},  {EROFS, 70},
      {EIO, 57},    {ENOTDIR, 76}, {ENAMETOOLONG, 76}, {ELOOP, 76},  {EEXIST, 58}, {EBADF, 52},
      {EISDIR, 75}, {ENOMEM, 7},   {EAGAIN, 57},       {EPIPE, 57},  {0, 57},
  };
  // EAGAIN, EPIPE and 0 have no case of their own and must fall to 57.
  for (const Case& c : cases) EXPECT_EQ(ErrorNumberFromErrno(c.err), c.number) << c.err;
}

// The errno a failure came from travels in the error itself: whatever ran while the error
// was unwound (a scratch file removed, a descriptor closed) may have changed the global one.
TEST(RuntimeError, CarriesTheErrnoItCameFrom) {
  try {
    // errno is set by hand so that the cause the throw sees is known.
    errno = ENOSPC;
    ThrowFileErrno(4203, "/spool/seq", "write ");
  } catch (const RuntimeError& e) {
    // Clearing the global errno inside the handler shows that sys_errno was captured at the throw,
    // not read later.
    errno = 0;
    EXPECT_EQ(e.sys_errno(), ENOSPC);
    EXPECT_EQ(e.code(), DosError::kDiskFull);
    EXPECT_EQ(e.line(), 4203);
    EXPECT_EQ(e.path(), "/spool/seq");
    // The verb carries its own trailing space; the path follows it directly, then the system's
    // text for the errno.
    EXPECT_EQ(std::string(e.what()), "write /spool/seq: No space left on device");
  }
  try {
    errno = EACCES;
    ThrowErrno(10, "configuration folder /bbs");
  } catch (const RuntimeError& e) {
    // ENOENT differs from the thrown EACCES, so a sys_errno taken from the global errno would fail
    // here.
    errno = ENOENT;
    EXPECT_EQ(e.sys_errno(), EACCES);
    EXPECT_EQ(e.code(), DosError::kPermissionDenied);
    EXPECT_EQ(e.line(), 10);
    EXPECT_EQ(std::string(e.what()), "configuration folder /bbs: Permission denied");
  }
  // A failure that is no system call's carries no errno.
  const RuntimeError short_file(DosError::kInputPastEnd, 1101, "configuration file too short");
  // Built directly, the error takes the default sys_errno of 0.
  EXPECT_EQ(short_file.sys_errno(), 0);
  // The code is kept as given: 62 for kInputPastEnd.
  EXPECT_EQ(short_file.code(), 62);
}

}  // namespace
}  // namespace platform
