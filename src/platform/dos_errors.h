#ifndef PLATFORM_DOS_ERRORS_H_
#define PLATFORM_DOS_ERRORS_H_

// The error numbers of the door's error log (HATCHW.ERR), SCORLINK's screen and log, and
// klune-sysop: the numbers a DOS program's sysop knew, with the description the log prints
// beside each. This is the one table of them: code names a number as DosError::kFileNotFound,
// never by its digits, and ErrorNumberFromErrno (errors.h) is the one place an errno becomes
// one of them.

#include <string_view>

namespace platform {

// A name converts to the int that RuntimeError carries and the log prints; the struct keeps
// the names out of the platform namespace, so every use reads DosError::kName.
struct DosError {
  enum Number : int {
    kNextWithoutFor = 1,
    kSyntaxError = 2,
    kReturnWithoutGosub = 3,
    kOutOfData = 4,
    kIllegalFunctionCall = 5,
    kOverflow = 6,
    kOutOfMemory = 7,
    kSubscriptOutOfRange = 9,
    kDuplicateDefinition = 10,
    kDivisionByZero = 11,
    kTypeMismatch = 13,
    kOutOfStringSpace = 14,
    kDeviceTimeout = 24,
    kForWithoutNext = 26,
    kWhileWithoutWend = 29,
    kWendWithoutWhile = 30,
    kFieldOverflow = 50,
    kBadFileNumber = 52,
    kFileNotFound = 53,
    kBadFileMode = 54,
    kFileAlreadyOpen = 55,
    kDeviceIoError = 57,
    kFileAlreadyExists = 58,
    kDiskFull = 61,
    kInputPastEnd = 62,
    kBadRecordNumber = 63,
    kBadFileName = 64,
    kDeviceUnavailable = 68,
    kPermissionDenied = 70,
    kPathFileAccessError = 75,
    kPathNotFound = 76,
  };
};

struct DosErrorRow {
  DosError::Number number;
  std::string_view description;  // as the error log and the sysop's screens print it
};

// Every number above with its description, in the order of the numbers.
inline constexpr DosErrorRow kDosErrors[] = {
    {DosError::kNextWithoutFor, "NEXT without FOR"},
    {DosError::kSyntaxError, "Syntax Error"},
    {DosError::kReturnWithoutGosub, "RETURN without GOSUB"},
    {DosError::kOutOfData, "Out of DATA"},
    {DosError::kIllegalFunctionCall, "Illegal Function Call"},
    {DosError::kOverflow, "Overflow"},
    {DosError::kOutOfMemory, "Out of Memory"},
    {DosError::kSubscriptOutOfRange, "Subscript out of range"},
    {DosError::kDuplicateDefinition, "Duplicate Definition"},
    {DosError::kDivisionByZero, "Division by Zero"},
    {DosError::kTypeMismatch, "Type Mismatch"},
    {DosError::kOutOfStringSpace, "Out of String Space"},
    {DosError::kDeviceTimeout, "Device Timeout"},
    {DosError::kForWithoutNext, "FOR without NEXT"},
    {DosError::kWhileWithoutWend, "WHILE without WEND"},
    {DosError::kWendWithoutWhile, "WEND without WHILE"},
    {DosError::kFieldOverflow, "FIELD overflow"},
    {DosError::kBadFileNumber, "Bad File Number"},
    {DosError::kFileNotFound, "File not found"},
    {DosError::kBadFileMode, "Bad File Mode"},
    {DosError::kFileAlreadyOpen, "File already OPEN"},
    {DosError::kDeviceIoError, "Device I/O Error"},
    {DosError::kFileAlreadyExists, "File Already Exists"},
    {DosError::kDiskFull, "Disk Full"},
    {DosError::kInputPastEnd, "Input Past End"},
    {DosError::kBadRecordNumber, "Bad record number"},
    {DosError::kBadFileName, "Bad file name"},
    {DosError::kDeviceUnavailable, "Device unavailable"},
    {DosError::kPermissionDenied, "Permission denied"},
    {DosError::kPathFileAccessError, "Path/File access error"},
    {DosError::kPathNotFound, "Path not found"},
};

// The description of `number` from the table; "Undefined error" for any other number.
constexpr std::string_view DosErrorDescription(int number) {
  for (const DosErrorRow& row : kDosErrors) {
    if (row.number == number) return row.description;
  }
  return "Undefined error";
}

}  // namespace platform

#endif  // PLATFORM_DOS_ERRORS_H_
