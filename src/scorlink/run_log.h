#ifndef SCORLINK_RUN_LOG_H_
#define SCORLINK_RUN_LOG_H_

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace scorlink {

inline constexpr char kLogName[] = "SCORLINK.LOG";

// "MM-DD HH:MM", taken once when a run starts.
std::string FormatLogStamp(const platform::LocalTime& now);

// The text of one log line without its CR LF. Zone lines continue at column 15: the 11
// characters of the stamp, 3 blanks, then the text. Control characters in `text` (from names
// another BBS sent) are written as "?" so that every entry stays on its own line.
std::string FormatLogLine(std::string_view stamp, std::string_view text, bool zone);

// SCORLINK.LOG, opened for appending with the first line (a run that logs nothing, such as
// one stopped by a command-line error, leaves no file behind) and closed when the run (or the
// attempt before a restart) ends. A log that cannot be opened costs the run nothing but its
// log lines. Lines are buffered (a hub run can log a line for nearly every record it takes
// up) and reach the file at each Flush, which the run calls after every step and packet, so a
// crash loses at most the lines of the step it was in.
class RunLog {
 public:
  RunLog(const std::filesystem::path& dir, std::string stamp);
  ~RunLog();
  RunLog(const RunLog&) = delete;
  RunLog& operator=(const RunLog&) = delete;

  void Line(std::string_view text);
  void Zone(std::string_view text);
  // A zone line whose text is the pieces one after the other, for lines logged per record.
  void Zone(std::initializer_list<std::string_view> pieces);
  // The line of 79 "-" that closes a normal run, without a stamp.
  void Rule();
  // Hands the buffered lines to the file.
  void Flush();

 private:
  void Write(std::initializer_list<std::string_view> pieces, bool zone);
  bool Open();

  std::filesystem::path dir_;
  std::string stamp_;
  std::FILE* file_ = nullptr;
  bool open_failed_ = false;
  std::string line_;  // the line being written, kept to reuse its storage
};

}  // namespace scorlink

#endif  // SCORLINK_RUN_LOG_H_
