// Writes the web standings page of a sample league, for looking at it in a browser: three
// BBSes, a name full of markup, PC letters, names too long to fit a phone's line, and three
// months of winners.
//   web-standings-sample league PAGE.html    the league in the middle of a month
//   web-standings-sample empty PAGE.html     the same league on the 1st, before any score
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "scorlink/standings_web.h"

namespace {

scorlink::StandingsEntry Entry(const std::string& bbs, const std::string& name, double points,
                               const std::string& date) {
  scorlink::StandingsEntry entry;
  entry.Bbs = bbs;
  entry.Name = name;
  entry.Points = points;
  entry.Date = date;
  return entry;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 3 ? argv[1] : "";
  if (mode != "league" && mode != "empty") {
    std::cerr << "usage: web-standings-sample league|empty PAGE.html\n";
    return 2;
  }
  const std::string hub = "NORTHERN LIGHTS BBS";
  const std::string cellar = "THE DICE CELLAR";
  const std::string longest = "THEVERYLONGNAMEDBULLETINBOARDSYSTEM";  // all 35 characters
  std::vector<scorlink::StandingsEntry> entries;
  platform::LocalTime made{.year = 2027, .month = 3, .day = 1, .hour = 4, .minute = 30};
  if (mode == "league") {
    made = {.year = 2027, .month = 3, .day = 14, .hour = 4, .minute = 30};
    entries = {Entry(hub, "SUSAN KAY", 2310, "03-13"),
               Entry(cellar, "DR. FROST", 1985, "03-14"),
               Entry(longest, "<script>alert(1)</script>", 1740, "03-12"),
               Entry(cellar,
                     "J\x81RGEN M\x9A"
                     "LLER",
                     1600, "03-10"),
               Entry(longest, "BARTHOLOMEW_MONTGOMERY_IV", 1210, "03-09"),
               Entry(hub, "ACE & \"LUCKY\" O'HARA", 1210, "03-14"),
               Entry(hub, "NIGHT OWL", 440, "03-02")};
  }
  scorlink::WinnerValues winner;
  winner.Month = "02";
  winner.Name = "DR. FROST";
  winner.Points = 3120;
  winner.Bbs = cellar;
  scorlink::WebStandings web = scorlink::BuildWebStandings(
      "KLUNE", made, winner, entries,
      {.Title = "Dice Masters League", .HubBbs = hub, .MemberBbses = {}});
  web.History = {
      {.Year = 2027,
       .Month = 2,
       .HasWinner = true,
       .Player = "DR. FROST",
       .Bbs = cellar,
       .Points = 3120},
      {.Year = 2027,
       .Month = 1,
       .HasWinner = true,
       .Player = "SUSAN KAY",
       .Bbs = hub,
       .Points = 2875},
      {.Year = 2026, .Month = 12, .HasWinner = false, .Player = "", .Bbs = "", .Points = 0},
  };
  std::ofstream out(argv[2], std::ios::binary);
  out << scorlink::StandingsHtml(web);
  out.close();
  if (!out) {
    std::cerr << "web-standings-sample: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
