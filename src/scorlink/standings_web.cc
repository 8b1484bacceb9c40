/*
 * Turns a run's standings into a public JSON document and an HTML page in a web folder. Sysop
 * settings arrive as environment variables that name files; ReadWebPageFiles reads those files,
 * with type and size checks, into a WebLeague and parses the address list. BuildWebStandings ranks
 * the players, totals points per BBS, attaches checked addresses and records the update time with
 * its time zone. StandingsJson and StandingsHtml render the result, and WriteWebStandings replaces
 * both files. PublishWebStandings runs the whole sequence from the RunState, records a closed
 * month in the winners history, and logs one outcome line.
 */
#include "scorlink/standings_web.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>
#include <system_error>

#include "platform/cp437.h"
#include "platform/durable_file.h"
#include "platform/errors.h"
#include "platform/unique_fd.h"
#include "scoreboard/score_file.h"
#include "scorlink/packet_checks.h"
#include "scorlink/run_state.h"
#include "scorlink/text_lines.h"

namespace scorlink {

namespace fs = std::filesystem;

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// Only ASCII A to Z change, so CP437 and UTF-8 bytes pass through. Used for URL schemes and file
// names.
std::string LowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Points as the lists show them: whole numbers without a fraction.
std::string PointsDigits(double points) {
  char text[64];
  // A non-finite value prints as 0, so the page never shows "nan" or "inf". %.0f rounds, e.g. 3.7
  // gives "4".
  std::snprintf(text, sizeof text, "%.0f", std::isfinite(points) ? points : 0.0);
  return text;
}

// Escapes the five characters that matter both in element text and inside double-quoted
// attributes.
std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string TwoDigits(int n) {
  char text[8];
  // n % 100 keeps the result to two digits; 5 gives "05".
  std::snprintf(text, sizeof text, "%02d", n % 100);
  return text;
}

const char* MonthName(int month) {
  static constexpr const char* kNames[] = {"January",   "February", "March",    "April",
                                           "May",       "June",     "July",     "August",
                                           "September", "October",  "November", "December"};
  // A month outside 1 to 12 gives an empty name.
  return month >= 1 && month <= 12 ? kNames[month - 1] : "";
}

// "February" for "02"; "month 13" for a month text that names none.
std::string MonthWords(const std::string& month_text) {
  int month = static_cast<int>(NumericValue(month_text));
  // The length check sends any text longer than two characters to the "month ..." form, whatever
  // its value.
  if (month >= 1 && month <= 12 && month_text.size() <= 2) return MonthName(month);
  return "month " + month_text;
}

// E.g. "2027-03-13 09:05"; the year is not padded.
std::string UpdatedText(const platform::LocalTime& t) {
  return std::to_string(t.year) + "-" + TwoDigits(t.month) + "-" + TwoDigits(t.day) + " " +
         TwoDigits(t.hour) + ":" + TwoDigits(t.minute);
}

// "+01:00", "-03:30".
std::string OffsetText(int minutes) {
  // Works on the absolute value, so -210 gives "-03:30".
  const int size = minutes < 0 ? -minutes : minutes;
  return std::string(minutes < 0 ? "-" : "+") + TwoDigits(size / 60) + ":" + TwoDigits(size % 60);
}

// Copies the fields into a struct tm for mktime, leaving the day of week and day of year for
// mktime to fill.
std::tm TmOf(const platform::LocalTime& t) {
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  tm.tm_isdst = -1;  // the rules say whether summer time applies
  return tm;
}

// The first `minute_of_day` (minutes after midnight) after `t`: later that day, or the next.
platform::LocalTime NextTimeOfDay(const platform::LocalTime& t, int minute_of_day) {
  std::tm tm = TmOf(t);
  // A time equal to the current minute counts as passed: asking for 09:00 at 09:00 gives 09:00 the
  // next day.
  if (minute_of_day <= t.hour * 60 + t.minute) tm.tm_mday += 1;
  tm.tm_hour = minute_of_day / 60;
  tm.tm_min = minute_of_day % 60;
  tm.tm_sec = 0;
  std::mktime(&tm);  // carries a day past the month's end into the next month
  // The weekday comes from mktime's normalisation, not from `t`.
  return {.year = tm.tm_year + 1900,
          .month = tm.tm_mon + 1,
          .day = tm.tm_mday,
          .hour = tm.tm_hour,
          .minute = tm.tm_min,
          .weekday = tm.tm_wday};
}

// "2027-03-13" for "03-13" in March 2027's table; a December date in January's table is of
// the year before. A date not of that form stays as it is.
std::string FullDate(const std::string& date, const platform::LocalTime& table_month) {
  auto digit = [&date](size_t i) { return std::isdigit(static_cast<unsigned char>(date[i])); };
  if (date.size() != 5 || !digit(0) || !digit(1) || date[2] != '-' || !digit(3) || !digit(4)) {
    return date;
  }
  const int month = (date[0] - '0') * 10 + (date[1] - '0');
  if (month < 1 || month > 12) return date;
  // A date month later than the table's month belongs to the year before: "12-30" in January
  // 2027's table gives "2026-12-30".
  const int year = month > table_month.month ? table_month.year - 1 : table_month.year;
  return std::to_string(year) + "-" + date;
}

// The bytes of a file a setting names, or the log text of why not. The file is the sysop's
// own: a symbolic link is followed, but only a regular file of 64 KiB at most is read.
std::string ReadSettingFile(const fs::path& path, const std::string& what, std::string& bytes) {
  const std::string named = " (" + path.string() + ")";
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  // Tested before `ec`, so a missing file gets its own message.
  if (status.type() == fs::file_type::not_found) return what + " Not Found" + named;
  if (ec) return what + " Not Readable" + named + ": " + ec.message();
  if (status.type() != fs::file_type::regular) return what + " Not a Plain File" + named;
  // O_NONBLOCK keeps open from waiting if the path has become something other than a regular file
  // since the status check. O_CLOEXEC keeps the descriptor out of child processes.
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return what + " Not Readable" + named + ": " + std::strerror(errno);
  bytes.clear();
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return what + " Not Readable" + named + ": " + std::strerror(errno);
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
    // Checked after each append, so reading stops as soon as the limit is passed; a file of
    // exactly the limit is accepted.
    if (bytes.size() > kWebPageFileLimit) {
      return what + " Too Large" + named + ": " + std::to_string(kWebPageFileLimit) +
             " bytes at most";
    }
  }
  return "";
}

// "HH:MM" (or "H:MM") as minutes after midnight; -1 when it is not a time of day.
int MinuteOfDay(const std::string& text) {
  const size_t colon = text.find(':');
  // The colon must be at index 1 or 2 with exactly two characters after it. "9:05" gives 545,
  // while "09:5" and ":30" give -1.
  if (colon == std::string::npos || colon == 0 || colon > 2 || text.size() != colon + 3) return -1;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i != colon && !std::isdigit(static_cast<unsigned char>(text[i]))) return -1;
  }
  // stoi cannot fail here: both parts are one or two digits.
  const int hour = std::stoi(text.substr(0, colon)), minute = std::stoi(text.substr(colon + 1));
  return hour <= 23 && minute <= 59 ? hour * 60 + minute : -1;
}

// `bytes` to `dir`/`name` through a scratch file of a new, unique name in the same folder.
std::string WriteReplacing(const fs::path& dir, const std::string& name, const std::string& bytes) {
  const fs::path target = dir / name;
  const platform::FileStatus status = platform::WriteFileDurably(target, bytes);
  if (status.ok()) return "";
  // A failure at the rename step reads "Unable to Replace"; any other step reads "Unable to
  // Write".
  return (status.step == platform::FileStep::kRename ? "Unable to Replace " : "Unable to Write ") +
         target.string();
}

}  // namespace

std::string WebText(std::string_view pc_text) {
  // Trailing blanks and NULs of the fixed-width field are dropped. Control bytes and DEL become
  // U+FFFD, ASCII passes as it is, and bytes from 0x80 up are mapped from CP437. E.g. "AB\x01  "
  // gives "AB" followed by U+FFFD.
  size_t end = pc_text.size();
  while (end > 0 && (pc_text[end - 1] == ' ' || pc_text[end - 1] == '\0')) --end;
  std::string out;
  out.reserve(end);
  for (size_t i = 0; i < end; ++i) {
    auto byte = static_cast<uint8_t>(pc_text[i]);
    if (byte < 0x20 || byte == 0x7F) {
      out += kReplacement;
    } else if (byte < 0x80) {
      out += static_cast<char>(byte);
    } else {
      out += platform::Cp437ToUtf8(byte);
    }
  }
  return out;
}

WebPageSettings WebPageSettingsFromEnvironment() {
  auto value = [](const char* name) {
    const char* text = std::getenv(name);
    // An unset variable gives an empty path, which ReadWebPageFiles takes as "not configured" and
    // skips.
    return text == nullptr ? std::string() : std::string(text);
  };
  WebPageSettings settings;
  settings.Addresses = value(kWebAddressesVariable);
  settings.Header = value(kWebHeaderVariable);
  settings.Footer = value(kWebFooterVariable);
  settings.About = value(kWebAboutVariable);
  settings.NextUpdate = value(kWebNextVariable);
  return settings;
}

// Returns "" for an address the pages may link to, or else the reason it is refused, worded to
// follow "the address".
std::string AddressProblem(std::string_view url) {
  if (url.size() > 1000) return "longer than 1000 characters";
  for (char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F) return "holds a blank, a control or a non-ASCII character";
    if (std::strchr("\"<>\\^`{|}", c) != nullptr) {
      return std::string("holds \"") + c + "\", which an address may not";
    }
  }
  const size_t colon = url.find(':');
  const std::string scheme = colon == std::string_view::npos ? "" : LowerCase(url.substr(0, colon));
  if (scheme != "telnet" && scheme != "http" && scheme != "https") {
    return "not a telnet:, http: or https: address";
  }
  if (url.substr(colon + 1, 2) != "//" || url.size() == colon + 3 || url[colon + 3] == '/') {
    return "no host after \"" + scheme + "://\"";
  }
  return "";
}

// Each line is an address, blanks, then a BBS name; blank lines and lines starting with '#' are
// skipped. Line numbers in the notes count every line, skipped ones included. When two lines name
// the same BBS (ignoring case), the first line wins and the later one gets a note.
std::vector<WebAddress> ParseAddressList(std::string_view text, std::vector<std::string>& notes) {
  std::vector<WebAddress> addresses;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a UTF-8 byte order mark
  int number = 0;
  for (const std::string& whole_line : SplitLines(text)) {
    std::string_view line = whole_line;
    ++number;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!line.empty() && blank(line.front())) line.remove_prefix(1);
    while (!line.empty() && blank(line.back())) line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    const std::string where = "Web Address Line " + std::to_string(number) + " Left Out: ";
    size_t split = 0;
    while (split < line.size() && !blank(line[split])) ++split;
    const std::string_view url = line.substr(0, split);
    std::string_view name = line.substr(split);
    while (!name.empty() && blank(name.front())) name.remove_prefix(1);
    if (name.empty()) {
      notes.push_back(where + "no BBS name after the address");
      continue;
    }
    const std::string problem = AddressProblem(url);
    if (!problem.empty()) {
      notes.push_back(where + "the address " + problem);
      continue;
    }
    const std::string bbs = ShowableUtf8(name);
    const std::string upper = UpperCase(bbs);
    if (std::any_of(addresses.begin(), addresses.end(),
                    [&upper](const WebAddress& a) { return UpperCase(a.Bbs) == upper; })) {
      notes.push_back(where + bbs + " has an address on an earlier line");
      continue;
    }
    addresses.push_back({bbs, std::string(url)});
  }
  return addresses;
}

std::string ReadWebPageFiles(const WebPageSettings& settings, WebLeague& league,
                             std::vector<std::string>& notes) {
  std::vector<std::string> problems;
  // Returns false both for an unset path and for a failed read. A failed read still leaves its
  // problem in `problems`.
  auto read = [&problems](const fs::path& path, const std::string& what, std::string& into) {
    if (path.empty()) return false;
    std::string problem = ReadSettingFile(path, what, into);
    if (!problem.empty()) problems.push_back(std::move(problem));
    return problem.empty();
  };
  read(settings.Header, "Web Header", league.HeaderHtml);
  read(settings.Footer, "Web Footer", league.FooterHtml);
  read(settings.About, "Web About Text", league.About);
  std::string list;
  // The address list is parsed only when it was read, so a failed read leaves league.Addresses as
  // it was.
  if (read(settings.Addresses, "Web Address List", list)) {
    league.Addresses = ParseAddressList(list, notes);
  }
  if (!settings.NextUpdate.empty()) {
    // Bad text leaves -1, which BuildWebStandings treats as no next update.
    league.NextUpdateMinute = MinuteOfDay(settings.NextUpdate);
    if (league.NextUpdateMinute < 0) {
      problems.push_back("Web Next Update Not a Time of Day (HH:MM): " +
                         ShowableUtf8(settings.NextUpdate));
    }
  }
  std::string joined;
  // All problems are joined with "; " into one log text; "" means every file that was set could be
  // read.
  for (const std::string& problem : problems) joined += (joined.empty() ? "" : "; ") + problem;
  return joined;
}

// mktime reads `t` as local time, and localtime_r then gives the offset and zone abbreviation in
// force at that moment. Either step failing gives a default WebZone.
WebZone ZoneOf(const platform::LocalTime& t) {
  std::tm tm = TmOf(t);
  const std::time_t when = std::mktime(&tm);
  std::tm local{};
  if (when == static_cast<std::time_t>(-1) || localtime_r(&when, &local) == nullptr) return {};
  WebZone zone;
  zone.OffsetMinutes = static_cast<int>(local.tm_gmtoff / 60);
  // Keeps the abbreviation only if it starts with a letter, so a numeric one such as "+03" is
  // dropped and the offset alone is shown.
  if (local.tm_zone != nullptr && std::isalpha(static_cast<unsigned char>(local.tm_zone[0]))) {
    zone.Name = local.tm_zone;
  }
  return zone;
}

std::string ZoneText(const WebZone& zone) {
  // Offset 0 with no name gives "UTC". "CET" at +60 gives "CET (UTC+01:00)", and an unnamed -180
  // gives "UTC-03:00".
  if (zone.OffsetMinutes == 0 && (zone.Name.empty() || zone.Name == "UTC")) return "UTC";
  const std::string offset = "UTC" + OffsetText(zone.OffsetMinutes);
  return zone.Name.empty() ? offset : zone.Name + " (" + offset + ")";
}

WebStandings BuildWebStandings(std::string_view door, const platform::LocalTime& updated,
                               const WinnerValues& winner,
                               const std::vector<StandingsEntry>& entries,
                               const WebLeague& league) {
  WebStandings web;
  web.Door = std::string(door);
  web.League.Title = ShowableUtf8(league.Title);
  web.League.HubBbs = ShowableUtf8(league.HubBbs);
  web.League.HeaderHtml = league.HeaderHtml;
  web.League.FooterHtml = league.FooterHtml;
  web.League.About = league.About;  // made showable line by line on the page
  web.League.NextUpdateMinute = league.NextUpdateMinute;
  web.Updated = updated;
  web.UpdatedZone = ZoneOf(updated);
  // Any minute outside the day, including the -1 for a bad setting, leaves HasNextUpdate false.
  if (league.NextUpdateMinute >= 0 && league.NextUpdateMinute < 24 * 60) {
    web.HasNextUpdate = true;
    web.NextUpdate = NextTimeOfDay(updated, league.NextUpdateMinute);
    web.NextUpdateZone = ZoneOf(web.NextUpdate);
  }
  web.WinnerMonth = WebText(winner.Month);
  // An empty month or "00" means there is no prior winner to show.
  web.HasWinner = !web.WinnerMonth.empty() && web.WinnerMonth != "00";
  web.WinnerName = WebText(winner.Name);
  web.WinnerBbs = WebText(winner.Bbs);
  web.WinnerPoints = winner.Points;

  std::vector<const StandingsEntry*> order;
  for (const StandingsEntry& entry : entries) order.push_back(&entry);
  // Sorts pointers so `entries` is not copied. The stable sort keeps the table's order among equal
  // points.
  std::stable_sort(
      order.begin(), order.end(),
      [](const StandingsEntry* a, const StandingsEntry* b) { return a->Points > b->Points; });
  for (size_t i = 0; i < order.size(); ++i) {
    WebRow row;
    // Equal points share the earlier rank and the next rank skips: points 9, 9, 5 get ranks 1, 1,
    // 3.
    row.Rank = (i > 0 && order[i]->Points == order[i - 1]->Points) ? web.Rows.back().Rank
                                                                   : static_cast<int>(i + 1);
    row.Player = WebText(order[i]->Name);
    row.Bbs = WebText(order[i]->Bbs);
    row.Points = order[i]->Points;
    row.Date = WebText(order[i]->Date);
    row.FullDate = FullDate(row.Date, updated);
    web.Rows.push_back(std::move(row));
  }

  // Rows come highest first, so a BBS's first row is its best player.
  for (const WebRow& row : web.Rows) {
    // Groups by the exact shown BBS text, so two spellings that differ only in case make two rows.
    auto same = std::find_if(web.Bbses.begin(), web.Bbses.end(),
                             [&row](const WebBbsRow& b) { return b.Bbs == row.Bbs; });
    if (same == web.Bbses.end()) {
      web.Bbses.push_back(
          {.Bbs = row.Bbs, .BestPlayer = row.Player, .BestPoints = row.Points, .Address = ""});
      same = web.Bbses.end() - 1;
    }
    same->Players += 1;
    same->Points += row.Points;
  }
  // Members with no scores this month still get a row, with no players and no points. The match
  // ignores case, and an empty member name is skipped.
  for (const std::string& member : league.MemberBbses) {
    const std::string shown = WebText(member);
    const std::string upper = UpperCase(shown);
    bool listed = shown.empty() ||
                  std::any_of(web.Bbses.begin(), web.Bbses.end(),
                              [&upper](const WebBbsRow& b) { return UpperCase(b.Bbs) == upper; });
    if (!listed) {
      WebBbsRow quiet;
      quiet.Bbs = shown;
      web.Bbses.push_back(std::move(quiet));
    }
  }
  for (WebBbsRow& bbs : web.Bbses) {
    const std::string upper = UpperCase(bbs.Bbs);
    for (const WebAddress& address : league.Addresses) {
      // Takes the first listed address whose BBS matches without regard to case and which still
      // passes the address check.
      if (UpperCase(address.Bbs) == upper && AddressProblem(address.Url).empty()) {
        bbs.Address = address.Url;
        break;
      }
    }
  }
  // Orders BBSes by total points, keeping the order of first appearance among ties. Ranks follow
  // the same shared-rank rule as the players.
  std::stable_sort(web.Bbses.begin(), web.Bbses.end(),
                   [](const WebBbsRow& a, const WebBbsRow& b) { return a.Points > b.Points; });
  for (size_t i = 0; i < web.Bbses.size(); ++i) {
    web.Bbses[i].Rank = (i > 0 && web.Bbses[i].Points == web.Bbses[i - 1].Points)
                            ? web.Bbses[i - 1].Rank
                            : static_cast<int>(i + 1);
  }
  return web;
}

// Gives a record only when the winner's month is the month before `today`. In January, "12" closes
// December of the previous year.
std::optional<MonthWinner> ClosedMonth(const WinnerValues& winner,
                                       const platform::LocalTime& today) {
  const std::string month_text = WebText(winner.Month);
  if (month_text.size() != 2 || !std::isdigit(static_cast<unsigned char>(month_text[0])) ||
      !std::isdigit(static_cast<unsigned char>(month_text[1]))) {
    return std::nullopt;
  }
  const int previous = PreviousMonth(today.month);
  if (std::stoi(month_text) != previous) return std::nullopt;
  MonthWinner closed;
  closed.Year = previous == 12 ? today.year - 1 : today.year;
  closed.Month = previous;
  closed.Player = WebText(winner.Name);
  // The placeholder name for no winner, or an empty name, counts as no winner, and the player text
  // is then cleared.
  closed.HasWinner = !closed.Player.empty() && closed.Player != scoreboard::kNoPriorWinner;
  if (closed.HasWinner) {
    closed.Bbs = WebText(winner.Bbs);
    closed.Points = winner.Points;
  } else {
    closed.Player.clear();
  }
  return closed;
}

std::string StandingsJson(const WebStandings& standings) {
  // Empty titles, zone names and addresses become null rather than "".
  nlohmann::json doc;
  doc["door"] = standings.Door;
  doc["league"] = {
      {"title", standings.League.Title.empty() ? nlohmann::json(nullptr)
                                               : nlohmann::json(standings.League.Title)},
      {"hub_bbs", standings.League.HubBbs.empty() ? nlohmann::json(nullptr)
                                                  : nlohmann::json(standings.League.HubBbs)}};
  doc["year"] = standings.Updated.year;
  doc["month"] = standings.Updated.month;
  doc["updated"] = UpdatedText(standings.Updated);
  doc["time_zone"] = standings.UpdatedZone.Name.empty()
                         ? nlohmann::json(nullptr)
                         : nlohmann::json(standings.UpdatedZone.Name);
  doc["utc_offset"] = OffsetText(standings.UpdatedZone.OffsetMinutes);
  if (standings.HasNextUpdate) {
    doc["next_update"] = {{"time", UpdatedText(standings.NextUpdate)},
                          {"utc_offset", OffsetText(standings.NextUpdateZone.OffsetMinutes)}};
  } else {
    doc["next_update"] = nullptr;
  }
  if (standings.HasWinner) {
    doc["prior_winner"] = {{"month", standings.WinnerMonth},
                           {"player", standings.WinnerName},
                           {"bbs", standings.WinnerBbs},
                           {"points", PointsJson(standings.WinnerPoints)}};
  } else {
    doc["prior_winner"] = nullptr;
  }
  nlohmann::json rows = nlohmann::json::array();
  for (const WebRow& row : standings.Rows) {
    rows.push_back({{"rank", row.Rank},
                    {"player", row.Player},
                    {"bbs", row.Bbs},
                    {"points", PointsJson(row.Points)},
                    {"date", row.Date},
                    {"last_played", row.FullDate}});
  }
  doc["standings"] = std::move(rows);
  nlohmann::json bbses = nlohmann::json::array();
  for (const WebBbsRow& bbs : standings.Bbses) {
    bbses.push_back(
        {{"rank", bbs.Rank},
         {"bbs", bbs.Bbs},
         {"players", bbs.Players},
         {"points", PointsJson(bbs.Points)},
         {"best_player", bbs.Players > 0 ? nlohmann::json(bbs.BestPlayer) : nullptr},
         {"best_points", bbs.Players > 0 ? PointsJson(bbs.BestPoints) : nullptr},
         {"address", bbs.Address.empty() ? nlohmann::json(nullptr) : nlohmann::json(bbs.Address)}});
  }
  doc["bbs_standings"] = std::move(bbses);
  nlohmann::json history = nlohmann::json::array();
  for (const MonthWinner& month : standings.History) history.push_back(MonthWinnerJson(month));
  doc["history"] = std::move(history);
  // Every text is valid UTF-8 (WebText makes it so); replace anyway rather than throw.
  return doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

namespace {

// The page's style: the terminal's colours; below 600 px wide every row of a table becomes a
// block of labelled lines (the label is the cell's data-label, the value in a column beside
// it), so nothing is wider than a phone, and long names and addresses break anywhere rather
// than push the page sideways. Wider, headings and numbers stay on one line and the addresses
// take at most about a third of the table, however long.
constexpr char kPageStyle[] =
    "*{box-sizing:border-box}\n"
    "body{background:#000;color:#ccc;font-family:monospace;font-size:16px;line-height:1.4;"
    "margin:0 auto;padding:1em;max-width:64em;overflow-wrap:anywhere}\n"
    "h1{color:#fff;background:#a00;margin:0 0 .3em;padding:.1em .5em;font-size:1.6em}\n"
    "h2{color:#ff5;font-size:1.15em;margin:1.4em 0 .4em}\n"
    "p{margin:.3em 0}.league b,.month b{color:#fff}\n"
    ".winner{color:#fff}.winner b{color:#5ff}.empty{color:#ff5}\n"
    "table{border-collapse:collapse;width:100%}\n"
    "th{color:#fff;background:#a00;text-align:left}th,td{padding:.15em .6em;vertical-align:top}\n"
    "tbody tr:nth-child(even){background:#111}.num{text-align:right}\n"
    "td.player{color:#fff}td.bbs{color:#5ff}td.points{color:#f55}td.date{color:#5f5}\n"
    "a{color:#5ff}td.address a{color:#f5f}.about{color:#ccc;max-width:48em}\n"
    "@media (min-width:601px){th,td.num{white-space:nowrap}td.address{width:30%}}\n"
    "@media (max-width:600px){\n"
    "body{padding:.5em}table,tbody,tr,td{display:block;width:100%}thead{display:none}\n"
    "tr{border-top:1px solid #a00;padding:.3em 0}.num{text-align:left}\n"
    "td{display:grid;grid-template-columns:9em minmax(0,1fr);padding:0 .3em}\n"
    "td::before{content:attr(data-label) \":\";color:#888}\n"
    "}\n";

// The heading is both the column title and each cell's data-label, which the narrow-screen style
// shows beside the value.
struct Column {
  const char* heading;
  const char* css_class;
};

// One table: `cells(i)` gives the texts of row i, already escaped.
template <typename Cells>
std::string HtmlTable(const char* table_class, const std::vector<Column>& columns, size_t rows,
                      Cells cells) {
  // Table class, headings and CSS classes go in unescaped. `cells(i)` must return at least one
  // text per column.
  std::string out = std::string("<table class=\"") + table_class + "\">\n<thead><tr>";
  for (const Column& column : columns) {
    out += std::string("<th class=\"") + column.css_class + "\">" + column.heading + "</th>";
  }
  out += "</tr></thead>\n<tbody>\n";
  for (size_t i = 0; i < rows; ++i) {
    std::vector<std::string> texts = cells(i);
    out += "<tr>";
    for (size_t c = 0; c < columns.size(); ++c) {
      out += std::string("<td class=\"") + columns[c].css_class + "\" data-label=\"" +
             columns[c].heading + "\">" + texts[c] + "</td>";
    }
    out += "</tr>\n";
  }
  return out + "</tbody>\n</table>\n";
}

std::string MonthYearText(int year, int month) {
  // E.g. "March 2027"; a month outside 1 to 12 gives " 2027".
  return std::string(MonthName(month)) + " " + std::to_string(year);
}

// The sysop's header or footer, as it is, on lines of its own.
std::string SysopHtml(const std::string& html) {
  if (html.empty()) return "";
  // Adds a final newline when missing, so the next tag starts on its own line.
  return html.back() == '\n' ? html : html + "\n";
}

// The league's text as paragraphs (blank lines between them), each line of it kept.
std::string AboutHtml(const std::string& text) {
  // Starts with one empty paragraph. A blank line opens a new paragraph only if the current one
  // has text, so runs of blank lines act as one. "a\nb\n\nc" gives the paragraphs "a<br>\nb" and
  // "c".
  std::vector<std::string> paragraphs(1);
  for (std::string line : SplitLines(text)) {
    std::replace(line.begin(), line.end(), '\t', ' ');
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    line = ShowableUtf8(line);
    if (line.empty()) {
      if (!paragraphs.back().empty()) paragraphs.emplace_back();
    } else {
      if (!paragraphs.back().empty()) paragraphs.back() += "<br>\n";
      paragraphs.back() += HtmlEscape(line);
    }
  }
  std::string out;
  for (const std::string& paragraph : paragraphs) {
    if (!paragraph.empty()) out += "<p class=\"about\">" + paragraph + "</p>\n";
  }
  // The heading appears only when there is some text.
  return out.empty() ? out : "<h2>About the league</h2>\n" + out;
}

// A checked address as a link to itself; nothing for none.
std::string LinkHtml(const std::string& url) {
  // The check is repeated here, so only an address that passes it becomes a link.
  if (url.empty() || !AddressProblem(url).empty()) return "";
  const std::string escaped = HtmlEscape(url);
  return "<a href=\"" + escaped + "\">" + escaped + "</a>";
}

}  // namespace

std::string StandingsHtml(const WebStandings& standings) {
  const std::string door = HtmlEscape(standings.Door);
  // With no league title the page falls back to, e.g., "ABC Inter-BBS Standings".
  const std::string title = standings.League.Title.empty() ? door + " Inter-BBS Standings"
                                                           : HtmlEscape(standings.League.Title);
  const std::string month = MonthYearText(standings.Updated.year, standings.Updated.month);
  std::string page;
  page +=
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>" +
      title + ", " + month + "</title>\n<style>\n" + kPageStyle + "</style>\n</head>\n<body>\n";
  page += SysopHtml(standings.League.HeaderHtml);
  page += "<h1>" + title + "</h1>\n";
  page += "<p class=\"league\">The <b>" + door + "</b> inter-BBS league" +
          (standings.League.HubBbs.empty()
               ? std::string()
               : ", hub <b>" + HtmlEscape(standings.League.HubBbs) + "</b>") +
          "</p>\n";
  page += "<p class=\"month\">Standings for <b>" + month + "</b>, made " +
          UpdatedText(standings.Updated) + " " + ZoneText(standings.UpdatedZone) + "</p>\n";
  if (standings.HasNextUpdate) {
    page += "<p class=\"next\">Next update about " + UpdatedText(standings.NextUpdate) + " " +
            ZoneText(standings.NextUpdateZone) + "</p>\n";
  }
  if (standings.HasWinner) {
    page += "<p class=\"winner\">Winner of " + HtmlEscape(MonthWords(standings.WinnerMonth)) +
            ": <b>" + HtmlEscape(standings.WinnerName) + "</b>, " +
            HtmlEscape(standings.WinnerBbs) + ", <b>" + PointsDigits(standings.WinnerPoints) +
            "</b> points</p>\n";
  } else {
    page += "<p class=\"winner\">No prior month winner yet</p>\n";
  }
  page += AboutHtml(standings.League.About);

  page += "<h2>Players</h2>\n";
  // With no rows there are no BBS totals either, so the BBS table is left out as well.
  if (standings.Rows.empty()) {
    page += "<p class=\"empty\">No scores yet this month</p>\n";
  } else {
    page += HtmlTable("players",
                      {{"Rank", "rank num"},
                       {"Player", "player"},
                       {"BBS", "bbs"},
                       {"Points", "points num"},
                       {"Last played", "date"}},
                      standings.Rows.size(), [&](size_t i) {
                        const WebRow& row = standings.Rows[i];
                        return std::vector<std::string>{
                            std::to_string(row.Rank), HtmlEscape(row.Player), HtmlEscape(row.Bbs),
                            PointsDigits(row.Points), HtmlEscape(row.FullDate)};
                      });
    page += "<h2>BBSes</h2>\n";
    // The column of addresses only when the sysop's list gives one for a BBS shown.
    const bool addresses = std::any_of(standings.Bbses.begin(), standings.Bbses.end(),
                                       [](const WebBbsRow& bbs) { return !bbs.Address.empty(); });
    std::vector<Column> columns = {{"Rank", "rank num"},
                                   {"BBS", "bbs"},
                                   {"Players", "count num"},
                                   {"Total points", "points num"},
                                   {"Best player", "player"}};
    if (addresses) columns.push_back({"How to reach it", "address"});
    page += HtmlTable("bbses", columns, standings.Bbses.size(), [&](size_t i) {
      const WebBbsRow& bbs = standings.Bbses[i];
      std::vector<std::string> cells = {std::to_string(bbs.Rank), HtmlEscape(bbs.Bbs),
                                        std::to_string(bbs.Players), PointsDigits(bbs.Points),
                                        bbs.Players == 0 ? std::string()
                                                         : HtmlEscape(bbs.BestPlayer) + " (" +
                                                               PointsDigits(bbs.BestPoints) + ")"};
      if (addresses) cells.push_back(LinkHtml(bbs.Address));
      return cells;
    });
  }

  page += "<h2>Past winners</h2>\n";
  if (standings.History.empty()) {
    page += "<p class=\"empty\">No month has closed yet</p>\n";
  } else {
    page += HtmlTable(
        "history",
        {{"Month", "date"}, {"Winner", "player"}, {"BBS", "bbs"}, {"Points", "points num"}},
        standings.History.size(), [&](size_t i) {
          const MonthWinner& month_winner = standings.History[i];
          // A closed month without a winner shows "No scores" and 0 points.
          if (!month_winner.HasWinner) {
            return std::vector<std::string>{MonthYearText(month_winner.Year, month_winner.Month),
                                            "No scores", "", "0"};
          }
          return std::vector<std::string>{
              MonthYearText(month_winner.Year, month_winner.Month), HtmlEscape(month_winner.Player),
              HtmlEscape(month_winner.Bbs), PointsDigits(month_winner.Points)};
        });
  }
  page += SysopHtml(standings.League.FooterHtml);
  page += "</body>\n</html>\n";
  return page;
}

// E.g. "ABC" gives "abc-winners.jsonl".
std::string HistoryFileName(std::string_view door) { return LowerCase(door) + "-winners.jsonl"; }

std::string WriteWebStandings(const fs::path& dir, const WebStandings& standings) {
  const std::string base = LowerCase(standings.Door) + "-standings";
  std::string problem = WriteReplacing(dir, base + ".json", StandingsJson(standings));
  // The HTML is written even if the JSON failed, and both problems are reported together.
  std::string html_problem = WriteReplacing(dir, base + ".html", StandingsHtml(standings));
  if (problem.empty()) return html_problem;
  if (!html_problem.empty()) problem += "; " + html_problem;
  return problem;
}

std::string PublishWebStandings(const fs::path& dir, const WebLeague& league,
                                const WebPageSettings& settings, RunState& state) {
  std::string problem;
  // Also names the files in the log, so it must match the names WriteWebStandings uses.
  const std::string base = LowerCase(state.door.ShortName) + "-standings";
  try {
    std::error_code ec;
    // An error while checking the folder counts as not found.
    if (!fs::is_directory(dir, ec)) {
      problem = "Web Standings Folder Not Found: " + dir.string();
    } else {
      WebLeague shown = league;
      // The hub names itself and knows its members; a node has only what its sysop says.
      if (state.hub) {
        // The hub takes its own BBS name from the config lines and counts itself plus every hub
        // list entry as a member.
        shown.HubBbs = WebText(LineAt(state.config_lines, 2));
        shown.MemberBbses = {state.own_bbs};
        for (const std::string& line : state.hub_list) {
          // The member name is everything after the first four characters of the hub list line.
          // Lines of four characters or fewer add nothing.
          if (line.size() > 4) shown.MemberBbses.push_back(line.substr(4));
        }
      }
      std::vector<std::string> notes;
      const std::string files_problem = ReadWebPageFiles(settings, shown, notes);
      // Notes about skipped address lines go to the log but never stop publishing.
      for (const std::string& note : notes) state.log.Line(" " + note);
      WebStandings web = BuildWebStandings(state.door.ShortName, state.today, state.winner,
                                           state.table.Entries(), shown);
      const std::string history_name = HistoryFileName(state.door.ShortName);
      HistoryResult history =
          RecordMonthWinner(dir / history_name, ClosedMonth(state.winner, state.today));
      if (history.Appended) state.log.Line(" Month Added to Winners History: " + history_name);
      if (!history.Problem.empty()) state.log.Line(" Winners History: " + history.Problem);
      web.History = std::move(history.Entries);
      if (files_problem.empty()) {
        problem = WriteWebStandings(dir, web);
      } else {
        // Without the sysop's own parts the page is not the sysop's page: the one written
        // before stays until they can be read. The JSON carries none of them.
        problem = WriteReplacing(dir, base + ".json", StandingsJson(web));
        problem +=
            (problem.empty() ? "" : "; ") + files_problem + "; " + base + ".html Not Written";
      }
    }
  } catch (const std::exception& e) {
    problem = std::string("Web Standings Not Written: ") + e.what();
  }
  // One log line either way: the two file names on success, or the joined problems.
  state.log.Line(problem.empty() ? " Web Standings Written: " + base + ".json, " + base + ".html"
                                 : " " + problem);
  return problem;
}

}  // namespace scorlink
