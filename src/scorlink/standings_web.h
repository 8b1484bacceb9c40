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
//
// Around the standings the sysop may put words of the BBS's own, each named by a setting and
// left out when unset: a header and a footer (HTML files put in as they are), a short text on
// the league and how to join, how to reach each BBS (a list of telnet or web addresses) and
// the time of day of the next run. The page says in which time zone its times are.

#include <cstdint>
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
// A file of the BBS's own with an address for each BBS it wants linked, one a line:
// "telnet://bbs.example.org:2323 NORTHERN LIGHTS BBS". Only telnet, http and https.
inline constexpr char kWebAddressesVariable[] = "SCORLINK_WEB_ADDRESSES";
// HTML files put in as they are at the top and at the bottom of the page's body.
inline constexpr char kWebHeaderVariable[] = "SCORLINK_WEB_HEADER";
inline constexpr char kWebFooterVariable[] = "SCORLINK_WEB_FOOTER";
// A plain-text file on what the league is and how to join: shown as text, blank lines
// between paragraphs.
inline constexpr char kWebAboutVariable[] = "SCORLINK_WEB_ABOUT";
// The time of day ("HH:MM", local time) of the nightly run, for the page's next update.
inline constexpr char kWebNextVariable[] = "SCORLINK_WEB_NEXT";

// The largest header, footer, about text or address list read (64 KiB); a larger file is a
// setting's error, as is one that cannot be read.
inline constexpr uintmax_t kWebPageFileLimit = 64 * 1024;

// The page's settings that name files or times, as the environment gives them; empty = unset.
struct WebPageSettings {
  std::filesystem::path Addresses{};
  std::filesystem::path Header{};
  std::filesystem::path Footer{};
  std::filesystem::path About{};
  std::string NextUpdate{};  // "HH:MM"
};

// The settings above from the process's environment.
WebPageSettings WebPageSettingsFromEnvironment();

// One BBS's address as the sysop's list gives it, already checked.
struct WebAddress {
  std::string Bbs;  // UTF-8, as the list writes it
  std::string Url;  // telnet://, http:// or https://, printable ASCII without blanks
};

// What the sysop says about the league. Texts as UTF-8, empty when not set.
struct WebLeague {
  std::string Title;
  std::string HubBbs;
  // The member BBSes as the hub knows them (IBBSNode.HUB's names and its own, PC characters,
  // upper case): each has a line in the BBS table even before its first score of the month.
  std::vector<std::string> MemberBbses;
  std::vector<WebAddress> Addresses{};  // how to reach BBSes; one per BBS (letter case aside)
  std::string HeaderHtml{};             // the sysop's HTML, put in as it is
  std::string FooterHtml{};
  std::string About{};        // plain text, UTF-8
  int NextUpdateMinute = -1;  // minutes after midnight of the nightly run; -1 = unknown
};

// The text of an address's problem, empty when `url` may be linked: a telnet://, http:// or
// https:// address (any letter case) of printable ASCII characters without blanks, 1000 at
// most.
std::string AddressProblem(std::string_view url);

// The sysop's address list: one "ADDRESS BBS NAME" a line; blank lines and lines starting with
// "#" are passed over. Lines with an address that may not be linked, without a BBS name or
// naming a BBS a second time are left out, each with a line in `notes`.
std::vector<WebAddress> ParseAddressList(std::string_view text, std::vector<std::string>& notes);

// Reads the files `settings` names into `league` and checks the next update's time. Returns
// the log text of what could not be read or understood (empty when all was); `notes` gets a
// line for each address left out.
std::string ReadWebPageFiles(const WebPageSettings& settings, WebLeague& league,
                             std::vector<std::string>& notes);

// A time's zone as the system's time zone rules give it for that local time.
struct WebZone {
  std::string Name;       // "CET"; empty when the rules give only a number ("+03")
  int OffsetMinutes = 0;  // east of UTC
};
WebZone ZoneOf(const platform::LocalTime& t);

// "CET (UTC+01:00)", "UTC", "UTC+03:00": how the page writes a time's zone.
std::string ZoneText(const WebZone& zone);

// One row of the page: rank (equal points share a rank), texts as UTF-8 without trailing
// blanks.
struct WebRow {
  int Rank = 0;
  std::string Player;
  std::string Bbs;
  double Points = 0;
  std::string Date;  // MM-DD, the day the player last played
  // YYYY-MM-DD: the date with the year of the standings' month (the year before for a month
  // after it, a December date in January's table); the date as it is when it is not MM-DD.
  std::string FullDate{};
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
  std::string Address{};  // how to reach it (checked); empty = not known
};

struct WebStandings {
  std::string Door;  // the door's short name, "KLUNE"
  // Title and hub shown safely: control characters and broken UTF-8 as U+FFFD. The members
  // are not kept here: they are rows of `Bbses`.
  WebLeague League;
  platform::LocalTime Updated;  // the standings are for this month
  WebZone UpdatedZone{};
  bool HasNextUpdate = false;  // the next day's (or later today's) nightly run
  platform::LocalTime NextUpdate{};
  WebZone NextUpdateZone{};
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

// The page's contents from the run's table and winner; History stays empty. The zones come
// from the system's time zone rules (the TZ variable).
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
// Returns the text of what could not be written (also logged), empty when all was. When a file
// the settings name cannot be read, the JSON and the history are still written but the page
// is not: the one written before stays.
std::string PublishWebStandings(const std::filesystem::path& dir, const WebLeague& league,
                                const WebPageSettings& settings, RunState& state);

// Writes both files into the folder `dir`, which must exist (each to a temporary name there,
// then renamed over the old one). Returns the log text of what went wrong, empty when both were
// written.
std::string WriteWebStandings(const std::filesystem::path& dir, const WebStandings& standings);

// The name of the winners' history in the web folder: "klune-winners.jsonl".
std::string HistoryFileName(std::string_view door);

}  // namespace scorlink

#endif  // SCORLINK_STANDINGS_WEB_H_
