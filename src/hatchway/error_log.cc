#include "hatchway/error_log.h"

#include <fcntl.h>
#include <unistd.h>

#include "hatchway/door.h"
#include "platform/path_resolver.h"

namespace hatchway {

std::string ErrorDescription(int code) {
  switch (code) {
    case 1: return "NEXT without FOR";
    case 2: return "Syntax Error";
    case 3: return "RETURN without GOSUB";
    case 4: return "Out of DATA";
    case 5: return "Illegal Function Call";
    case 6: return "Overflow";
    case 7: return "Out of Memory";
    case 9: return "Subscript out of range";
    case 10: return "Duplicate Definition";
    case 11: return "Division by Zero";
    case 13: return "Type Mismatch";
    case 14: return "Out of String Space";
    case 24: return "Device Timeout";
    case 26: return "FOR without NEXT";
    case 29: return "WHILE without WEND";
    case 30: return "WEND without WHILE";
    case 50: return "FIELD overflow";
    case 52: return "Bad File Number";
    case 53: return "File not found";
    case 54: return "Bad File Mode";
    case 55: return "File already OPEN";
    case 57: return "Device I/O Error";
    case 58: return "File Already Exists";
    case 61: return "Disk Full";
    case 62: return "Input Past End";
    case 63: return "Bad record number";
    case 64: return "Bad file name";
    case 68: return "Device unavailable";
    case 70: return "Permission denied";
    case 75: return "Path/File access error";
    case 76: return "Path not found";
    default: return "Undefined error";
  }
}

std::string PrintForm(long value) {
  return (value < 0 ? "-" : " ") + std::to_string(value < 0 ? -value : value) + " ";
}

std::string FormatErrorLine(int code, int line, const platform::LocalTime& when) {
  return "Hatchway: ERROR # " + PrintForm(code) + " in Line" + PrintForm(line) + " ON " +
         platform::DateString(when) + " AT " + platform::TimeString(when);
}

std::string FormatPendingErrorLine(int code, int line, const platform::LocalTime& when) {
  return "Hatchway: ERROR # " + PrintForm(code) + " AT LINE " + PrintForm(line) + " ON " +
         platform::DateString(when) + " AT " + platform::TimeString(when);
}

bool AppendLogLine(std::string_view path, std::string_view line) {
  const std::string target = platform::ResolvePath(path).string();
  int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::string bytes(line);
  bytes += "\r\n";
  // One write with O_APPEND: lines from several nodes never interleave.
  bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  ok = close(fd) == 0 && ok;
  return ok;
}

void Door::HandleError(int err_code, int err_line) {
  exiting_ = true;
  const std::string description = ErrorDescription(err_code);
  ShowErrorBanner(description, 0x8C);  // the description in blinking bright red
  p_.screen.Write("  Aborting.......\r\n");
  WaitSeconds(2);
  AppendLogLine(kErrorLogName, FormatErrorLine(err_code, err_line, p_.clock.Now()));
  RefreshLocal();
  throw DoorExit();
}

}  // namespace hatchway
