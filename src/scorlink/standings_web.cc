#include "scorlink/standings_web.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <system_error>

#include "platform/cp437.h"
#include "platform/errors.h"
#include "scoreboard/score_file.h"
#include "scorlink/packet_checks.h"
#include "scorlink/run_state.h"
#include "scorlink/text_lines.h"

namespace scorlink {

namespace fs = std::filesystem;

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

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
  std::snprintf(text, sizeof text, "%.0f", std::isfinite(points) ? points : 0.0);
  return text;
}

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
  std::snprintf(text, sizeof text, "%02d", n % 100);
  return text;
}

const char* MonthName(int month) {
  static constexpr const char* kNames[] = {"January",   "February", "March",    "April",
                                           "May",       "June",     "July",     "August",
                                           "September", "October",  "November", "December"};
  return month >= 1 && month <= 12 ? kNames[month - 1] : "";
}

// "February" for "02"; "month 13" for a month text that names none.
std::string MonthWords(const std::string& month_text) {
  int month = static_cast<int>(NumericValue(month_text));
  if (month >= 1 && month <= 12 && month_text.size() <= 2) return MonthName(month);
  return "month " + month_text;
}

std::string UpdatedText(const platform::LocalTime& t) {
  return std::to_string(t.year) + "-" + TwoDigits(t.month) + "-" + TwoDigits(t.day) + " " +
         TwoDigits(t.hour) + ":" + TwoDigits(t.minute);
}

// `bytes` to `dir`/`name` through a scratch file of a new, unique name in the same folder.
std::string WriteReplacing(const fs::path& dir, const std::string& name, const std::string& bytes) {
  constexpr int kLineCreate = 5201, kLineWrite = 5202, kLineReplace = 5203;
  const fs::path target = dir / name;
  try {
    scoreboard::ReplaceFileContents(target, bytes, {kLineCreate, kLineWrite, kLineReplace});
  } catch (const platform::RuntimeError& e) {
    return (e.line() == kLineReplace ? "Unable to Replace " : "Unable to Write ") + target.string();
  }
  return "";
}

}  // namespace

std::string WebText(std::string_view pc_text) {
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

WebStandings BuildWebStandings(std::string_view door, const platform::LocalTime& updated,
                               const WinnerValues& winner,
                               const std::vector<StandingsEntry>& entries,
                               const WebLeague& league) {
  WebStandings web;
  web.Door = std::string(door);
  web.League = {ShowableUtf8(league.Title), ShowableUtf8(league.HubBbs), {}};
  web.Updated = updated;
  web.WinnerMonth = WebText(winner.Month);
  web.HasWinner = !web.WinnerMonth.empty() && web.WinnerMonth != "00";
  web.WinnerName = WebText(winner.Name);
  web.WinnerBbs = WebText(winner.Bbs);
  web.WinnerPoints = winner.Points;

  std::vector<const StandingsEntry*> order;
  for (const StandingsEntry& entry : entries) order.push_back(&entry);
  std::stable_sort(
      order.begin(), order.end(),
      [](const StandingsEntry* a, const StandingsEntry* b) { return a->Points > b->Points; });
  for (size_t i = 0; i < order.size(); ++i) {
    WebRow row;
    row.Rank = (i > 0 && order[i]->Points == order[i - 1]->Points) ? web.Rows.back().Rank
                                                                   : static_cast<int>(i + 1);
    row.Player = WebText(order[i]->Name);
    row.Bbs = WebText(order[i]->Bbs);
    row.Points = order[i]->Points;
    row.Date = WebText(order[i]->Date);
    web.Rows.push_back(std::move(row));
  }

  // Rows come highest first, so a BBS's first row is its best player.
  for (const WebRow& row : web.Rows) {
    auto same = std::find_if(web.Bbses.begin(), web.Bbses.end(),
                             [&row](const WebBbsRow& b) { return b.Bbs == row.Bbs; });
    if (same == web.Bbses.end()) {
      web.Bbses.push_back({.Bbs = row.Bbs, .BestPlayer = row.Player, .BestPoints = row.Points});
      same = web.Bbses.end() - 1;
    }
    same->Players += 1;
    same->Points += row.Points;
  }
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
  std::stable_sort(web.Bbses.begin(), web.Bbses.end(),
                   [](const WebBbsRow& a, const WebBbsRow& b) { return a.Points > b.Points; });
  for (size_t i = 0; i < web.Bbses.size(); ++i) {
    web.Bbses[i].Rank = (i > 0 && web.Bbses[i].Points == web.Bbses[i - 1].Points)
                            ? web.Bbses[i - 1].Rank
                            : static_cast<int>(i + 1);
  }
  return web;
}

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
                    {"date", row.Date}});
  }
  doc["standings"] = std::move(rows);
  nlohmann::json bbses = nlohmann::json::array();
  for (const WebBbsRow& bbs : standings.Bbses) {
    bbses.push_back({{"rank", bbs.Rank},
                     {"bbs", bbs.Bbs},
                     {"players", bbs.Players},
                     {"points", PointsJson(bbs.Points)},
                     {"best_player", bbs.Players > 0 ? nlohmann::json(bbs.BestPlayer) : nullptr},
                     {"best_points", bbs.Players > 0 ? PointsJson(bbs.BestPoints) : nullptr}});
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
// it), so nothing is wider than a phone, and long names break anywhere rather than push the
// page sideways.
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
    "@media (max-width:600px){\n"
    "body{padding:.5em}table,tbody,tr,td{display:block;width:100%}thead{display:none}\n"
    "tr{border-top:1px solid #a00;padding:.3em 0}.num{text-align:left}\n"
    "td{display:grid;grid-template-columns:9em minmax(0,1fr);padding:0 .3em}\n"
    "td::before{content:attr(data-label) \":\";color:#888}\n"
    "}\n";

struct Column {
  const char* heading;
  const char* css_class;
};

// One table: `cells(i)` gives the texts of row i, already escaped.
template <typename Cells>
std::string HtmlTable(const char* table_class, const std::vector<Column>& columns, size_t rows,
                      Cells cells) {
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
  return std::string(MonthName(month)) + " " + std::to_string(year);
}

}  // namespace

std::string StandingsHtml(const WebStandings& standings) {
  const std::string door = HtmlEscape(standings.Door);
  const std::string title = standings.League.Title.empty() ? door + " Inter-BBS Standings"
                                                           : HtmlEscape(standings.League.Title);
  const std::string month = MonthYearText(standings.Updated.year, standings.Updated.month);
  std::string page;
  page +=
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>" +
      title + ", " + month + "</title>\n<style>\n" + kPageStyle +
      "</style>\n</head>\n<body>\n<h1>" + title + "</h1>\n";
  page += "<p class=\"league\">The <b>" + door + "</b> inter-BBS league" +
          (standings.League.HubBbs.empty()
               ? std::string()
               : ", hub <b>" + HtmlEscape(standings.League.HubBbs) + "</b>") +
          "</p>\n";
  page += "<p class=\"month\">Standings for <b>" + month + "</b>, made " +
          UpdatedText(standings.Updated) + "</p>\n";
  if (standings.HasWinner) {
    page += "<p class=\"winner\">Winner of " + HtmlEscape(MonthWords(standings.WinnerMonth)) +
            ": <b>" + HtmlEscape(standings.WinnerName) + "</b>, " +
            HtmlEscape(standings.WinnerBbs) + ", <b>" + PointsDigits(standings.WinnerPoints) +
            "</b> points</p>\n";
  } else {
    page += "<p class=\"winner\">No prior month winner yet</p>\n";
  }

  page += "<h2>Players</h2>\n";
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
                            PointsDigits(row.Points), HtmlEscape(row.Date)};
                      });
    page += "<h2>BBSes</h2>\n";
    page += HtmlTable("bbses",
                      {{"Rank", "rank num"},
                       {"BBS", "bbs"},
                       {"Players", "count num"},
                       {"Total points", "points num"},
                       {"Best player", "player"}},
                      standings.Bbses.size(), [&](size_t i) {
                        const WebBbsRow& bbs = standings.Bbses[i];
                        return std::vector<std::string>{
                            std::to_string(bbs.Rank), HtmlEscape(bbs.Bbs),
                            std::to_string(bbs.Players), PointsDigits(bbs.Points),
                            bbs.Players == 0 ? std::string()
                                             : HtmlEscape(bbs.BestPlayer) + " (" +
                                                   PointsDigits(bbs.BestPoints) + ")"};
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
          if (!month_winner.HasWinner) {
            return std::vector<std::string>{MonthYearText(month_winner.Year, month_winner.Month), "No scores", "", "0"};
          }
          return std::vector<std::string>{
              MonthYearText(month_winner.Year, month_winner.Month), HtmlEscape(month_winner.Player),
              HtmlEscape(month_winner.Bbs), PointsDigits(month_winner.Points)};
        });
  }
  page += "</body>\n</html>\n";
  return page;
}

std::string HistoryFileName(std::string_view door) { return LowerCase(door) + "-winners.jsonl"; }

std::string WriteWebStandings(const fs::path& dir, const WebStandings& standings) {
  const std::string base = LowerCase(standings.Door) + "-standings";
  std::string problem = WriteReplacing(dir, base + ".json", StandingsJson(standings));
  std::string html_problem = WriteReplacing(dir, base + ".html", StandingsHtml(standings));
  if (problem.empty()) return html_problem;
  if (!html_problem.empty()) problem += "; " + html_problem;
  return problem;
}

void PublishWebStandings(const fs::path& dir, const WebLeague& league, RunState& state) {
  std::string problem;
  try {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
      problem = "Web Standings Folder Not Found: " + dir.string();
    } else {
      WebLeague shown = league;
      // The hub names itself and knows its members; a node has only what its sysop says.
      if (state.hub) {
        shown.HubBbs = WebText(LineAt(state.config_lines, 2));
        shown.MemberBbses = {state.own_bbs};
        for (const std::string& line : state.hub_list) {
          if (line.size() > 4) shown.MemberBbses.push_back(line.substr(4));
        }
      }
      WebStandings web = BuildWebStandings(state.door.ShortName, state.today, state.winner,
                                           state.table.Entries(), shown);
      const std::string history_name = HistoryFileName(state.door.ShortName);
      HistoryResult history =
          RecordMonthWinner(dir / history_name, ClosedMonth(state.winner, state.today));
      if (history.Appended) state.log.Line(" Month Added to Winners History: " + history_name);
      if (!history.Problem.empty()) state.log.Line(" Winners History: " + history.Problem);
      web.History = std::move(history.Entries);
      problem = WriteWebStandings(dir, web);
    }
  } catch (const std::exception& e) {
    problem = std::string("Web Standings Not Written: ") + e.what();
  }
  const std::string base = LowerCase(state.door.ShortName) + "-standings";
  state.log.Line(problem.empty() ? " Web Standings Written: " + base + ".json, " + base + ".html"
                                 : " " + problem);
}

}  // namespace scorlink
