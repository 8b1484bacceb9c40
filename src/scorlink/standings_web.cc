#include "scorlink/standings_web.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <system_error>

#include "platform/cp437.h"
#include "platform/errors.h"
#include "scoreboard/score_file.h"
#include "scorlink/run_state.h"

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

nlohmann::json PointsJson(double points) {
  if (std::isfinite(points) && points == std::floor(points) && std::fabs(points) < 9.0e15) {
    return static_cast<long long>(points);
  }
  return std::isfinite(points) ? nlohmann::json(points) : nlohmann::json(0);
}

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string TwoDigits(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", n % 100);
  return text;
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
    return (e.line() == kLineReplace ? "Unable to Replace " : "Unable to Write ") +
           target.string();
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
                               const std::vector<StandingsEntry>& entries) {
  WebStandings web;
  web.Door = std::string(door);
  web.Updated = updated;
  web.WinnerMonth = WebText(winner.Month);
  web.HasWinner = !web.WinnerMonth.empty() && web.WinnerMonth != "00";
  web.WinnerName = WebText(winner.Name);
  web.WinnerBbs = WebText(winner.Bbs);
  web.WinnerPoints = winner.Points;

  std::vector<const StandingsEntry*> order;
  for (const StandingsEntry& entry : entries) order.push_back(&entry);
  std::stable_sort(order.begin(), order.end(), [](const StandingsEntry* a, const StandingsEntry* b) {
    return a->Points > b->Points;
  });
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
  return web;
}

std::string StandingsJson(const WebStandings& standings) {
  nlohmann::json doc;
  doc["door"] = standings.Door;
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
  // Every text is valid UTF-8 (WebText makes it so); replace anyway rather than throw.
  return doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::string StandingsHtml(const WebStandings& standings) {
  const std::string door = HtmlEscape(standings.Door);
  std::string page;
  page +=
      "<!DOCTYPE html>\n"
      "<html lang=\"en\">\n"
      "<head>\n"
      "<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>" + door + " Inter-BBS Standings</title>\n"
      "<style>\n"
      "body{background:#000;color:#ccc;font-family:monospace;margin:2em}\n"
      "h1{color:#fff;background:#a00;display:inline-block;padding:0 1em}\n"
      ".winner{color:#fff}.winner b{color:#5ff}\n"
      "table{border-collapse:collapse}th{color:#fff;background:#a00;text-align:left}\n"
      "th,td{padding:0 1em}td.points{color:#f55;text-align:right}td.date{color:#5f5}\n"
      "td.bbs{color:#5ff}td.player{color:#fff}\n"
      "</style>\n"
      "</head>\n"
      "<body>\n"
      "<h1>" + door + " Inter-BBS Standings</h1>\n";
  if (standings.HasWinner) {
    page += "<p class=\"winner\">Prior winner (month " + HtmlEscape(standings.WinnerMonth) +
            "): <b>" + HtmlEscape(standings.WinnerName) + "</b>, " +
            HtmlEscape(standings.WinnerBbs) + ", <b>" + PointsDigits(standings.WinnerPoints) +
            "</b> points</p>\n";
  } else {
    page += "<p class=\"winner\">No prior month winner yet</p>\n";
  }
  page +=
      "<table>\n"
      "<thead><tr><th>Rank</th><th>Player</th><th>BBS</th><th>Points</th><th>Date</th></tr>"
      "</thead>\n"
      "<tbody>\n";
  for (const WebRow& row : standings.Rows) {
    page += "<tr><td class=\"rank\">" + std::to_string(row.Rank) + "</td><td class=\"player\">" +
            HtmlEscape(row.Player) + "</td><td class=\"bbs\">" + HtmlEscape(row.Bbs) +
            "</td><td class=\"points\">" + PointsDigits(row.Points) + "</td><td class=\"date\">" +
            HtmlEscape(row.Date) + "</td></tr>\n";
  }
  page += "</tbody>\n</table>\n<p class=\"updated\">Updated " + UpdatedText(standings.Updated) +
          "</p>\n</body>\n</html>\n";
  return page;
}

std::string WriteWebStandings(const fs::path& dir, const WebStandings& standings) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return "Web Standings Folder Not Found: " + dir.string();
  const std::string base = LowerCase(standings.Door) + "-standings";
  std::string problem = WriteReplacing(dir, base + ".json", StandingsJson(standings));
  std::string html_problem = WriteReplacing(dir, base + ".html", StandingsHtml(standings));
  if (problem.empty()) return html_problem;
  if (!html_problem.empty()) problem += "; " + html_problem;
  return problem;
}

void PublishWebStandings(const fs::path& dir, RunState& state) {
  std::string problem;
  try {
    problem = WriteWebStandings(
        dir, BuildWebStandings(state.door.ShortName, state.today, state.winner,
                               state.table.Entries()));
  } catch (const std::exception& e) {
    problem = std::string("Web Standings Not Written: ") + e.what();
  }
  const std::string base = LowerCase(state.door.ShortName) + "-standings";
  state.log.Line(problem.empty() ? " Web Standings Written: " + base + ".json, " + base + ".html"
                                 : " " + problem);
}

}  // namespace scorlink
