#ifndef SCORLINK_STANDINGS_WEB_H_
#define SCORLINK_STANDINGS_WEB_H_

// The standings for the BBS's web site: after a run SCORLINK can also write the table it
// wrote to the local score file as <door>-standings.json and as one static HTML page
// (<door>-standings.html, no scripts, no outside files), into a folder the sysop names with
// the environment variable SCORLINK_WEB. Beside the players' table they carry the league's
// name, the month they are for, each BBS's totals and the past months' winners, which SCORLINK
// keeps in <door>-winners.jsonl in the same folder (standings_history.h). Names come from
// other systems' packets: they are turned from PC characters into Unicode (control bytes
// become U+FFFD), and the page escapes them, so no markup or control byte from a packet
// reaches it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "scorlink/standings_history.h"
#include "scorlink/standings_table.h"
#include "scorlink/winner_line.h"

namespace scorlink {

inline constexpr char kWebDirVariable[] = "SCORLINK_WEB";
// The league's title on the page, as the sysop likes it ("Dice Masters League"); optional.
inline constexpr char kWebTitleVariable[] = "SCORLINK_WEB_TITLE";
// The hub's BBS name, for a node's page (a node's files do not name the hub); the hub's own
// page takes its BBS name from its configuration file.
inline constexpr char kWebHubVariable[] = "SCORLINK_WEB_HUB";

// What the sysop says about the league. Texts as UTF-8, empty when not set.
struct WebLeague {
  std::string Title;
  std::string HubBbs;
  // The member BBSes as the hub knows them (IBBSNode.HUB's names and its own, PC characters,
  // upper case): each has a line in the BBS table even before its first score of the month.
  std::vector<std::string> MemberBbses;
};

// One row of the page: rank (equal points share a rank), texts as UTF-8 without trailing
// blanks.
struct WebRow {
  int Rank = 0;
  std::string Player;
  std::string Bbs;
  double Points = 0;
  std::string Date;  // MM-DD, the day the player last played
};

// One member BBS's line of the month: every BBS that has players in the table, and every
// known member without any (no players, no points, no best player).
struct WebBbsRow {
  int Rank = 0;  // by total points; equal totals share a rank
  std::string Bbs;
  int Players = 0;
  double Points = 0;       // the sum of its players' points
  std::string BestPlayer;  // its player with the most points (the first of equals)
  double BestPoints = 0;
};

struct WebStandings {
  std::string Door;  // the door's short name, "KLUNE"
  // Title and hub shown safely: control characters and broken UTF-8 as U+FFFD. The members
  // are not kept here: they are rows of `Bbses`.
  WebLeague League;
  platform::LocalTime Updated;  // the standings are for this month
  bool HasWinner = false;  // false while the winner month is "00"
  std::string WinnerMonth;
  std::string WinnerName;
  std::string WinnerBbs;
  double WinnerPoints = 0;
  std::vector<WebRow> Rows;          // highest points first; equal points keep the table's order
  std::vector<WebBbsRow> Bbses;      // highest total first; equal totals in order of first row
  std::vector<MonthWinner> History;  // the league's past winners, newest first
};

// A field of PC characters as UTF-8: trailing blanks and zero bytes dropped, control bytes
// (0x00-0x1F, 0x7F) as U+FFFD, every other byte as the character the PC shows for it.
std::string WebText(std::string_view pc_text);

// The page's contents from the run's table and winner; History stays empty.
WebStandings BuildWebStandings(std::string_view door, const platform::LocalTime& updated,
                               const WinnerValues& winner,
                               const std::vector<StandingsEntry>& entries,
                               const WebLeague& league = {});

// The month `winner` says has closed, when it is the month before `today`'s: that is the
// winner the hub named on the 1st, which every score file carries all month. Any other month
// (none yet, or a header left from long ago) names no month to record.
std::optional<MonthWinner> ClosedMonth(const WinnerValues& winner,
                                       const platform::LocalTime& today);

std::string StandingsJson(const WebStandings& standings);
std::string StandingsHtml(const WebStandings& standings);

struct RunState;

// After a completed run: the table and winner the run wrote to the local score file, with
// the month just closed added to the winners' history, written into `dir`; SCORLINK.LOG lines
// say what was written or why nothing was. Never throws: the run's other results stand
// whatever happens here.
void PublishWebStandings(const std::filesystem::path& dir, const WebLeague& league,
                         RunState& state);

// Writes both files into the folder `dir`, which must exist (each to a temporary name there,
// then renamed over the old one). Returns the log text of what went wrong, empty when both were written.
std::string WriteWebStandings(const std::filesystem::path& dir, const WebStandings& standings);

// The name of the winners' history in the web folder: "klune-winners.jsonl".
std::string HistoryFileName(std::string_view door);

}  // namespace scorlink

#endif  // SCORLINK_STANDINGS_WEB_H_
