#ifndef SCORLINK_RUN_LOG_H_
#define SCORLINK_RUN_LOG_H_

#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace scoreboard {
class BoardFile;
}

namespace scorlink {

inline constexpr char kLogName[] = "SCORLINK.LOG";

// Within one packet: a line repeated more than this many times in a row is summed up in one
// line, and after this many lines the rest of the packet's lines are only counted.
inline constexpr size_t kRepeatedLinesShown = 3;
inline constexpr size_t kPacketLinesShown = 200;

// "MM-DD HH:MM", taken once when a run starts.
std::string FormatLogStamp(const platform::LocalTime& now);

// The text of one log line without its CR LF. Zone lines continue at column 15: the 11
// characters of the stamp, 3 blanks, then the text. Control characters in `text` (from names
// another BBS sent) are written as "?" so that every entry stays on its own line.
std::string FormatLogLine(std::string_view stamp, std::string_view text, bool zone);

// Why a file could not be opened or read, for the log: a symbolic link, something that is not
// a regular file, or the error number with the system's words for it.
std::string FileProblem(int err);

// SCORLINK.LOG, opened for appending with the first line (a run that logs nothing, such as
// one stopped by a command-line error, leaves no file behind) and closed when the run (or the
// attempt before a restart) ends. It is never opened through a symbolic link: a log that
// cannot be opened (or is a link) costs the run nothing but its log lines, and OpenProblem()
// says why. Lines are buffered (a hub run can log a line for nearly every record it takes
// up) and reach the file at each Flush, which the run calls after every step and packet, so a
// crash loses at most the lines of the step it was in.
//
// Between BeginPacket and EndPacket the lines about one packet are capped, so a hostile or
// broken packet of millions of records cannot fill the disk: a run of identical lines shows
// its first kRepeatedLinesShown and then one line with the count of the others, and after
// kPacketLinesShown lines one line counts the rest.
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

  void BeginPacket(std::string_view name);
  void EndPacket();
  // True while the lines about the current packet are only counted (kPacketLinesShown of them
  // are in the log): a line logged now is counted without being built, and a caller may spare
  // itself formatting one.
  bool OnlyCounting() const;
  // Lines left out by the caps in this log's life.
  size_t LinesLeftOut() const { return left_out_total_; }

  // Empty while the log works; otherwise why it could not be opened or written.
  const std::string& OpenProblem() const { return problem_; }

 private:
  void Write(std::initializer_list<std::string_view> pieces, bool zone);
  void Emit(std::string_view line);
  void EmitCapped(std::string_view line);  // shown while under kPacketLinesShown, else counted
  void CloseRepeats();
  bool Open();

  std::filesystem::path dir_;
  std::string stamp_;
  std::unique_ptr<scoreboard::BoardFile> file_;
  bool open_failed_ = false;
  std::string problem_;
  std::string buffer_;  // lines not yet written to the file
  std::string line_;    // the line being built, kept to reuse its storage
  std::string note_;    // the same for the lines that sum up repeats and lines not logged

  bool in_packet_ = false;
  std::string packet_;
  std::string last_line_;  // the last line of the packet, without the stamp
  size_t repeats_ = 0;     // how many times in a row last_line_ came
  size_t lines_shown_ = 0;
  size_t lines_counted_ = 0;  // left out after kPacketLinesShown
  size_t left_out_total_ = 0;
};

}  // namespace scorlink

#endif  // SCORLINK_RUN_LOG_H_
