// Writes the web standings page of a sample league, for looking at it in a browser.
//   web-standings-sample league PAGE.html    a hostile month: names full of markup and
//                                            character references, PC letters, names and
//                                            addresses too long for a phone's line, and every
//                                            part the sysop can add
//   web-standings-sample empty PAGE.html     the same league on the 1st, before any score
//   web-standings-sample picture PAGE.html   a plausible league in the middle of a month, as
//                                            the manual's pictures show it
// Times are in Central European time whatever the machine's zone, so the pages are the same
// everywhere.
#include <cstdlib>
#include <ctime>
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

scorlink::WinnerValues Winner(const std::string& name, const std::string& bbs, double points) {
  scorlink::WinnerValues winner;
  winner.Month = "02";
  winner.Name = name;
  winner.Points = points;
  winner.Bbs = bbs;
  return winner;
}

// The test league: every name and address something a page could get wrong.
scorlink::WebStandings HostileLeague(bool empty) {
  const std::string hub = "NORTHERN LIGHTS BBS";
  const std::string cellar = "THE DICE CELLAR";
  const std::string longest = "THEVERYLONGNAMEDBULLETINBOARDSYSTEM";  // all 35 characters
  std::vector<scorlink::StandingsEntry> entries;
  platform::LocalTime made{.year = 2027, .month = 3, .day = 1, .hour = 4, .minute = 30};
  if (!empty) {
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
               Entry(cellar, "R&amp;D &lt;b&gt;", 905, "03-11"),
               Entry(hub, "NIGHT OWL", 440, "03-02")};
  }
  scorlink::WebLeague league{.Title = "Dice Masters League", .HubBbs = hub, .MemberBbses = {}};
  league.Addresses = {{hub, "telnet://bbs.northern-lights.example.org:2323"},
                      {cellar, "https://dicecellar.example.net/?from=league&amp;x=%3Cb%3E'"},
                      {longest,
                       "https://a-very-long-host-name-for-a-bulletin-board-system.example.org/"
                       "and/a/path/that/goes/on/and/on/without/a/single/blank/to/break/it/at/all"}};
  league.HeaderHtml =
      "<div class=\"sysop-header\" style=\"border:1px solid #555;padding:.3em\">"
      "<b>HEADER</b> of the sysop &amp; <i>friends</i></div>";
  league.FooterHtml = "<div class=\"sysop-footer\"><small>FOOTER &copy; the sysop</small></div>";
  league.About =
      "<b>Not bold</b> & not a tag: the league's text is shown as it is written.\n"
      "A second line of the same paragraph.\n\n"
      "https://a-very-long-host-name-for-a-bulletin-board-system.example.org/join/the/league";
  league.NextUpdateMinute = 4 * 60 + 30;
  scorlink::WebStandings web = scorlink::BuildWebStandings(
      "KLUNE", made, Winner("DR. FROST", cellar, 3120), entries, league);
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
       .Player = "R&amp;D &lt;b&gt;",
       .Bbs = hub,
       .Points = 2875},
      {.Year = 2026, .Month = 12, .HasWinner = false, .Player = "", .Bbs = "", .Points = 0},
  };
  return web;
}

// A league as a sysop would show it: three BBSes of a small league in its third month.
scorlink::WebStandings PlausibleLeague() {
  const std::string hub = "NORTHERN LIGHTS BBS";
  const std::string cellar = "THE DICE CELLAR";
  const std::string harbour = "HARBOUR LIGHTS";
  const platform::LocalTime made{.year = 2027, .month = 3, .day = 14, .hour = 4, .minute = 30};
  const std::vector<scorlink::StandingsEntry> entries = {
      Entry(hub, "SUSAN KAY", 2310, "03-13"),
      Entry(cellar, "DR. FROST", 1985, "03-14"),
      Entry(harbour, "CAPTAIN NEMO", 1740, "03-12"),
      Entry(cellar, "MARGARET HOLT", 1600, "03-10"),
      Entry(harbour, "OLD SALT", 1210, "03-09"),
      Entry(hub, "NIGHT OWL", 1210, "03-14"),
      Entry(hub, "GANDALF", 440, "03-02")};
  scorlink::WebLeague league{.Title = "Dice Masters League", .HubBbs = hub, .MemberBbses = {}};
  league.Addresses = {{hub, "telnet://bbs.northern-lights.example.org:2323"},
                      {cellar, "telnet://dicecellar.example.net"},
                      {harbour, "https://harbourlights.example.com/"}};
  league.About =
      "Three BBSes play KLUNE, the dice game, against each other: every night the scores go to "
      "the hub and back, and the best player of the month is named on the 1st.\n\n"
      "To join, call any of the BBSes below and play KLUNE from the doors menu. Sysops who "
      "want their BBS in the league: write to the sysop of NORTHERN LIGHTS BBS.";
  league.NextUpdateMinute = 4 * 60 + 30;
  scorlink::WebStandings web = scorlink::BuildWebStandings(
      "KLUNE", made, Winner("DR. FROST", cellar, 3120), entries, league);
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
      {.Year = 2026,
       .Month = 12,
       .HasWinner = true,
       .Player = "CAPTAIN NEMO",
       .Bbs = harbour,
       .Points = 2140},
  };
  return web;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 3 ? argv[1] : "";
  if (mode != "league" && mode != "empty" && mode != "picture") {
    std::cerr << "usage: web-standings-sample league|empty|picture PAGE.html\n";
    return 2;
  }
  ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  ::tzset();
  const scorlink::WebStandings web =
      mode == "picture" ? PlausibleLeague() : HostileLeague(mode == "empty");
  std::ofstream out(argv[2], std::ios::binary);
  out << scorlink::StandingsHtml(web);
  out.close();
  if (!out) {
    std::cerr << "web-standings-sample: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
