#ifndef HATCHWAY_ERROR_LOG_H_
#define HATCHWAY_ERROR_LOG_H_

#include <string>
#include <string_view>

#include "platform/clock.h"

namespace hatchway {

// The description the sysop sees for an error number ("File not found" for 53); any number
// not in the table gives "Undefined error".
std::string ErrorDescription(int code);

// A number in the print form of the error log: a blank or "-", the digits, one blank.
std::string PrintForm(long value);

// The two lines of HATCHW.ERR, without the line end:
//   Hatchway: ERROR #  53  in Line 120  ON 04-05-1994 AT 13:45:10      (HandleError)
//   Hatchway: ERROR #  53  AT LINE 120  ON 04-05-1994 AT 13:45:10      (pending at exit)
std::string FormatErrorLine(int code, int line, const platform::LocalTime& when);
std::string FormatPendingErrorLine(int code, int line, const platform::LocalTime& when);

// Appends `line` + CR LF to the log `path` (created when missing, with the mode the umask
// leaves of 0666 like every other shared file), opening and closing it for this one line so
// that a crash later cannot damage what is already there. A symbolic link at `path` is never
// followed. A line that cannot be appended goes to standard error (see SetStandardErrorUse)
// and to syslog instead, and false is returned.
bool AppendLogLine(std::string_view path, std::string_view line);

// Where standard error stands for the door's messages to the sysop.
enum class StandardErrorUse {
  kNone,    // standard error is the caller's line (or nothing): the sysop's lines never go there
  kNow,     // written at once
  kAtExit,  // the terminal the local console draws on: kept until FlushStandardError()
};
// Set once at start; `ident` names the program on standard error and in syslog.
void SetStandardErrorUse(StandardErrorUse use, std::string_view ident);
// One line for the sysop on standard error, as set by SetStandardErrorUse.
void ReportOnStandardError(std::string_view line);
// Text for the sysop (such as the usage), as it is, under the same rule.
void ReportTextOnStandardError(std::string_view text);
// Writes the lines kept for the end (kAtExit), once the console terminal is given back.
void FlushStandardError();

// An error the door ends on: its line in HATCHW.ERR (FormatErrorLine) and the same line with
// the description and `detail` on standard error. Returns whether HATCHW.ERR took it.
bool LogError(int code, int line, std::string_view detail, const platform::LocalTime& when);

inline constexpr std::string_view kErrorLogName = "HATCHW.ERR";

}  // namespace hatchway

#endif  // HATCHWAY_ERROR_LOG_H_
