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

// Appends `line` + CR LF to the log `path` (created when missing), opening and closing it for
// this one line so that a crash later cannot damage what is already there. Returns false when
// the log cannot be written (the door is ending anyway; nothing more can be done).
bool AppendLogLine(std::string_view path, std::string_view line);

inline constexpr std::string_view kErrorLogName = "HATCHW.ERR";

}  // namespace hatchway

#endif  // HATCHWAY_ERROR_LOG_H_
