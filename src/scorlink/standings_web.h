#ifndef SCORLINK_STANDINGS_WEB_H_
#define SCORLINK_STANDINGS_WEB_H_

// The standings for the BBS's web site: after a run SCORLINK can also write the table it
// wrote to the local score file as <door>-standings.json and as one static HTML page
// (<door>-standings.html, no scripts, no outside files), into a folder the sysop names with
// the environment variable SCORLINK_WEB. Names come from other systems' packets: they are
// turned from PC characters into Unicode (control bytes become U+FFFD), and the page escapes
// them, so no markup or control byte from a packet reaches it.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "scorlink/standings_table.h"
#include "scorlink/winner_line.h"

namespace scorlink {

inline constexpr char kWebDirVariable[] = "SCORLINK_WEB";

// One row of the page: rank (equal points share a rank), texts as UTF-8 without trailing
// blanks.
struct WebRow {
  int Rank = 0;
  std::string Player;
  std::string Bbs;
  double Points = 0;
  std::string Date;  // MM-DD
};

struct WebStandings {
  std::string Door;  // the door's short name, "KLUNE"
  platform::LocalTime Updated;
  bool HasWinner = false;  // false while the winner month is "00"
  std::string WinnerMonth;
  std::string WinnerName;
  std::string WinnerBbs;
  double WinnerPoints = 0;
  std::vector<WebRow> Rows;  // highest points first; equal points keep the table's order
};

// A field of PC characters as UTF-8: trailing blanks and zero bytes dropped, control bytes
// (0x00-0x1F, 0x7F) as U+FFFD, every other byte as the character the PC shows for it.
std::string WebText(std::string_view pc_text);

WebStandings BuildWebStandings(std::string_view door, const platform::LocalTime& updated,
                               const WinnerValues& winner,
                               const std::vector<StandingsEntry>& entries);

std::string StandingsJson(const WebStandings& standings);
std::string StandingsHtml(const WebStandings& standings);

struct RunState;

// After a completed run: the table and winner the run wrote to the local score file, written
// into `dir`; one SCORLINK.LOG line says what was written or why nothing was. Never throws:
// the run's other results stand whatever happens here.
void PublishWebStandings(const std::filesystem::path& dir, RunState& state);

// Writes both files into `dir` (each to a temporary name there, then renamed over the old
// one). Returns the log text of what went wrong, empty when both were written.
std::string WriteWebStandings(const std::filesystem::path& dir, const WebStandings& standings);

}  // namespace scorlink

#endif  // SCORLINK_STANDINGS_WEB_H_
