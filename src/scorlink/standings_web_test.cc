// The standings for the web: names from packets (markup, quotes, control bytes, PC letters)
// come out as safe text, checked by parsing the JSON back with nlohmann and the HTML with
// Python's html.parser; a run with SCORLINK_WEB writes both, a missing folder is logged.
#include "scorlink/standings_web.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "scorlink/scorlink_run.h"
#include "scorlink/scorlink_test_util.h"
#include "testing/fakes.h"

namespace scorlink {
namespace {

using nlohmann::json;

// Builds each entry by way of a score record and EntryFromRecord, so test entries reach a
// StandingsEntry by the same path a score file's records take.
StandingsEntry Entry(const std::string& bbs, const std::string& name, double points,
                     const std::string& date) {
  return EntryFromRecord(Record(bbs, name, points, date));
}

// Names as they arrive in packets, each with what a reader of the page must see.
struct HostileName {
  // The name's bytes as a packet carries them: markup, quotes, control bytes, PC letters and, in
  // one case, a zero byte inside the name.
  std::string pc;
  // The UTF-8 text a reader must end up with: what WebText returns, what the JSON string parses
  // back to and what the HTML parser reads from a cell.
  std::string shown;
};
// Built once as a function-local static and read by index in several tests. The order counts:
// HostileStandings gives each later name 10 more points, so the last name here ranks first.
const std::vector<HostileName>& HostileNames() {
  // The zero-byte case is built with an explicit length of 6, since a plain literal would end the
  // string at the zero byte and the test would never see the rest.
  static const std::vector<HostileName> names = {
      {"<script>alert(1)</script>", "<script>alert(1)</script>"},
      {"O'BRIEN \"ACE\" & CO", "O'BRIEN \"ACE\" & CO"},
      {"ESC\x1B[31mRED\x07", "ESC\xEF\xBF\xBD[31mRED\xEF\xBF\xBD"},
      {std::string("NUL\0IN", 6), "NUL\xEF\xBF\xBDIN"},
      {"J\x81RGEN M\x9A"
       "LLER \xE1",
       "J\xC3\xBCRGEN M\xC3\x9CLLER \xC3\x9F"},
      {"</td></tr><tr><td>FAKE", "</td></tr><tr><td>FAKE"},
      // Reads differently escaped once or not at all: a page that left "&" as it is would
      // show "R&D <b>".
      {"R&amp;D &lt;b&gt;", "R&amp;D &lt;b&gt;"},
  };
  return names;
}

// Covers WebText's edge cases first: trailing blanks and trailing zero bytes go, the 0x7F control
// byte becomes U+FFFD, box-drawing bytes map to Unicode and an empty field stays empty. Then every
// hostile name must give its shown text.
TEST(WebTextTest, PcBytesBecomeSafeUnicode) {
  const std::vector<HostileName> cases = {
      {"JOHN DOE      ", "JOHN DOE"},
      {std::string("PADDED\0\0", 8), "PADDED"},
      {"\x7F", "\xEF\xBF\xBD"},
      {"\xC9\xCD\xBB", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"},  // box corners
      {"", ""},
  };
  for (const HostileName& c : cases) {
    SCOPED_TRACE(c.pc);
    EXPECT_EQ(WebText(c.pc), c.shown);
  }
  // Markup, quotes and ampersands pass through WebText unchanged: escaping is left to the page, so
  // the JSON carries them as plain characters.
  for (const HostileName& c : HostileNames()) {
    SCOPED_TRACE(c.pc);
    EXPECT_EQ(WebText(c.pc), c.shown);
  }
}

// Each hostile name is a player and, with "BBS " before it, the name of a BBS of its own. It
// therefore shows in the players' table, in the BBS table and in that BBS's best-player cell.
WebStandings HostileStandings() {
  std::vector<StandingsEntry> entries;
  // Points run 100, 110, … in list order. With seven names the last gets 160, and the loop leaves
  // `points` at 170.
  double points = 100;
  for (const HostileName& name : HostileNames()) {
    entries.push_back(Entry("BBS " + name.pc, name.pc, points, "03-04"));
    points += 10;
  }
  // 170 - 10 = 160, the last name's points: a tie at the top, added after it, so the table's order
  // puts it second.
  entries.push_back(Entry("TIE BBS", "SAME POINTS", points - 10, "03-05"));  // ties with the last
  WinnerValues winner;
  winner.Month = "02";
  // The 0x01 byte is a control byte and must come out as U+FFFD. The tags must stay text in both
  // files.
  winner.Name = "<b>WIN\x01NER</b>";
  winner.Points = 4321;
  winner.Bbs =
      "\x8E"
      "BBS";  // Ä
  // No league is passed, so title and hub are unset. March 5 at 03:00 is what the JSON's "updated"
  // must show.
  return BuildWebStandings("KLUNE", {.year = 2027, .month = 3, .day = 5, .hour = 3}, winner,
                           entries);
}

// Parses with nlohmann, so a quoting or escaping mistake in StandingsJson fails the parse itself
// before any field is compared.
TEST(StandingsWebTest, JsonParsesBackWithTheNamesAsShown) {
  json doc = json::parse(StandingsJson(HostileStandings()));
  EXPECT_EQ(doc["door"], "KLUNE");
  EXPECT_EQ(doc["updated"], "2027-03-05 03:00");
  EXPECT_EQ(doc["prior_winner"]["month"], "02");
  EXPECT_EQ(doc["prior_winner"]["player"], "<b>WIN\xEF\xBF\xBDNER</b>");
  EXPECT_EQ(doc["prior_winner"]["bbs"],
            "\xC3\x84"
            "BBS");
  EXPECT_EQ(doc["prior_winner"]["points"], 4321);
  const json& rows = doc["standings"];
  // Seven hostile names plus the tie row.
  ASSERT_EQ(rows.size(), HostileNames().size() + 1);
  // Highest first; the tie at the top keeps the table's order and shares rank 1.
  EXPECT_EQ(rows[0]["player"], HostileNames().back().shown);
  EXPECT_EQ(rows[0]["rank"], 1);
  EXPECT_EQ(rows[1]["player"], "SAME POINTS");
  EXPECT_EQ(rows[1]["rank"], 1);
  // Two rows share rank 1, so the next row's rank counts both rows above it and is 3, not 2.
  EXPECT_EQ(rows[2]["rank"], 3);
  // Walks the names from last (most points) to first. Row 1 is the tie, so name i sits at row i +
  // 1, except for i = 0. Example: i = 1 is the sixth name, with 150 points, in row 2.
  for (size_t i = 0; i < HostileNames().size(); ++i) {
    const HostileName& name = HostileNames()[HostileNames().size() - 1 - i];
    const json& row = rows[i == 0 ? 0 : i + 1];
    SCOPED_TRACE(name.shown);
    EXPECT_EQ(row["player"], name.shown);
    EXPECT_EQ(row["bbs"], "BBS " + name.shown);
    // 100 + 10 × (6 − i): 160 for i = 0, down to 100 for the first name.
    EXPECT_EQ(row["points"], 100 + 10 * static_cast<int>(HostileNames().size() - 1 - i));
    EXPECT_EQ(row["date"], "03-04");
    // The MM-DD date gets the year of the standings' month, 2027.
    EXPECT_EQ(row["last_played"], "2027-03-04");
    // No byte below 0x20 may reach a player's name: each control byte was replaced.
    for (char c : row["player"].get<std::string>()) {
      EXPECT_GE(static_cast<unsigned char>(c), 0x20u);
    }
  }
}

// A default WinnerValues gives no prior winner, and the JSON writes an explicit null for it. An
// empty table is still written as an array, not left out.
TEST(StandingsWebTest, JsonWithoutAPriorWinner) {
  WinnerValues none;
  json doc = json::parse(StandingsJson(BuildWebStandings("KLUNE", {}, none, {})));
  EXPECT_TRUE(doc["prior_winner"].is_null());
  EXPECT_TRUE(doc["standings"].is_array());
  EXPECT_TRUE(doc["standings"].empty());
}

// Parses `page` with Python's html.parser: every start tag; each table's rows (head row
// first) as lists of cell texts, by the table's class; the text of each paragraph with a
// class, by its class (the last of a class; para_lists has them all); the texts of h1, h2
// and title; the href of every link.
json ParseHtmlWithPython(const fs::path& page) {
  // Runs with convert_charrefs on, so character references in the page are read back as the
  // characters they stand for, as a browser shows them. Tables and paragraphs are keyed by class,
  // and a later one of the same class replaces the earlier in `tables` and `paras`. Data goes at
  // once into the open cell, the open classed paragraph and the open heading.
  const std::string script =
      "import html.parser, json, sys\n"
      "class P(html.parser.HTMLParser):\n"
      "    def __init__(self):\n"
      "        super().__init__(convert_charrefs=True)\n"
      "        self.tags=[]; self.tables={}; self.table=None; self.cell=None\n"
      "        self.paras={}; self.para=None; self.heads={'h1':[],'h2':[],'title':[]}\n"
      "        self.head=None; self.links=[]; self.plists={}\n"
      "    def handle_starttag(self, tag, attrs):\n"
      "        self.tags.append(tag); a=dict(attrs)\n"
      "        if tag=='table': self.table=a.get('class',''); self.tables[self.table]=[]\n"
      "        if tag=='tr': self.tables[self.table].append([])\n"
      "        if tag in ('td','th'): self.cell=''\n"
      "        if tag=='a': self.links.append(a.get('href'))\n"
      "        if tag=='p' and 'class' in a:\n"
      "            self.para=a['class']; self.paras[self.para]=''\n"
      "            self.plists.setdefault(self.para, []).append('')\n"
      "        if tag in self.heads: self.head=tag; self.heads[tag].append('')\n"
      "    def handle_endtag(self, tag):\n"
      "        if tag in ('td','th'): self.tables[self.table][-1].append(self.cell); "
      "self.cell=None\n"
      "        if tag=='p': self.para=None\n"
      "        if tag in self.heads: self.head=None\n"
      "    def handle_data(self, data):\n"
      "        if self.cell is not None: self.cell+=data\n"
      "        if self.para: self.paras[self.para]+=data; self.plists[self.para][-1]+=data\n"
      "        if self.head: self.heads[self.head][-1]+=data\n"
      "p=P(); p.feed(open(sys.argv[1], encoding='utf-8').read()); p.close()\n"
      "print(json.dumps({'tags':p.tags,'tables':p.tables,'paras':p.paras,'heads':p.heads,"
      "'links':p.links,'para_lists':p.plists}))\n";
  // The script goes beside the page, in the page's temporary folder.
  fs::path script_path = page.parent_path() / "parse.py";
  WriteFile(script_path, script);
  // Both paths are put in single quotes for the shell that popen runs the command with.
  std::string command = "python3 '" + script_path.string() + "' '" + page.string() + "'";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  // When python3 cannot be started, the result is a null json, which the callers' checks then fail
  // on.
  if (pipe == nullptr) return json();
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  // A nonzero exit, such as a Python traceback, fails the test and shows the script's output.
  int status = ::pclose(pipe);
  EXPECT_EQ(status, 0) << out;
  // The third argument turns exceptions off: output that is not JSON gives a discarded value
  // instead of throwing out of the test.
  return json::parse(out, nullptr, false);
}

// The BBS rows of the JSON without their "address", each of which must be null: no address
// list was given.
json WithoutAddresses(json rows) {
  // No address list was given in these tests, so every BBS row must still carry the "address" key,
  // set to null. The key is then removed, so the expected JSON need not spell it out.
  for (json& row : rows) {
    EXPECT_TRUE(row.contains("address") && row["address"].is_null()) << row;
    row.erase("address");
  }
  return rows;
}

// Writes the page into a TempDir local to this call and parses it there.
json ParsePage(const WebStandings& web) {
  TempDir dir;
  WriteFile(dir.path() / "page.html", StandingsHtml(web));
  return ParseHtmlWithPython(dir.path() / "page.html");
}

// Any tag outside this set means text from a name or title became markup. "a" is not in it, so
// this check fits only pages built without addresses.
void ExpectOnlyPlainTags(const json& parsed) {
  const std::set<std::string> allowed = {"html",  "head", "meta", "title", "style", "body",
                                         "h1",    "h2",   "p",    "b",     "table", "thead",
                                         "tbody", "tr",   "th",   "td"};
  for (const json& tag : parsed["tags"]) {
    EXPECT_TRUE(allowed.count(tag.get<std::string>())) << "unexpected tag " << tag;
  }
}

// The process's time zone rules for one test, as the TZ variable gives them.
class ZoneForTest {
 public:
  // Keeps the old TZ, if any, and calls tzset so the C library's local-time functions take up the
  // new rules at once.
  explicit ZoneForTest(const char* tz) {
    if (const char* old = ::getenv("TZ")) old_ = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  // Puts TZ back as it was, unsetting it when it was unset before, and calls tzset again so later
  // tests see the machine's own rules.
  ~ZoneForTest() {
    if (old_) {
      ::setenv("TZ", old_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  // Not copyable: a copy would restore TZ a second time in its own destructor.
  ZoneForTest(const ZoneForTest&) = delete;
  ZoneForTest& operator=(const ZoneForTest&) = delete;

 private:
  // Empty when TZ was unset at construction.
  std::optional<std::string> old_;
};

// UTC0 fixes the zone, so the month paragraph ends in "UTC" on any machine.
TEST(StandingsWebTest, HtmlParsedByPythonShowsTheNamesAsTextOnly) {
  ZoneForTest zone("UTC0");
  WebStandings web = HostileStandings();
  json parsed = ParsePage(web);
  ASSERT_TRUE(parsed.is_object());
  ExpectOnlyPlainTags(parsed);
  const json& rows = parsed["tables"]["players"];
  ASSERT_EQ(rows.size(), web.Rows.size() + 1);  // the head row, then one per entry
  // The head row's cell texts, in column order.
  EXPECT_EQ(rows[0], json({"Rank", "Player", "BBS", "Points", "Last played"}));
  for (size_t i = 0; i < web.Rows.size(); ++i) {
    const WebRow& row = web.Rows[i];
    SCOPED_TRACE(row.Player);
    // Whole-number points print without a fraction. The last column is the date with the year:
    // "2027-" before each row's MM-DD.
    EXPECT_EQ(rows[i + 1],
              json({std::to_string(row.Rank), row.Player, row.Bbs,
                    std::to_string(static_cast<long long>(row.Points)), "2027-" + row.Date}));
  }
  // Every hostile name is a BBS of its own, with its one player as the best.
  const json& bbses = parsed["tables"]["bbses"];
  ASSERT_EQ(bbses.size(), web.Bbses.size() + 1);
  EXPECT_EQ(bbses[0], json({"Rank", "BBS", "Players", "Total points", "Best player"}));
  for (size_t i = 0; i < web.Bbses.size(); ++i) {
    SCOPED_TRACE(web.Bbses[i].Bbs);
    EXPECT_EQ(bbses[i + 1][1], web.Bbses[i].Bbs);
    // The best-player cell is the name, then the points in parentheses.
    EXPECT_EQ(bbses[i + 1][4], web.Bbses[i].BestPlayer + " (" +
                                   std::to_string(static_cast<long long>(web.Bbses[i].BestPoints)) +
                                   ")");
  }
  // Month "02" is written as February, the control byte shows as U+FFFD and the tags show as text.
  EXPECT_EQ(parsed["paras"]["winner"],
            "Winner of February: <b>WIN\xEF\xBF\xBDNER</b>, \xC3\x84"
            "BBS, 4321 points");
  EXPECT_EQ(parsed["paras"]["month"], "Standings for March 2027, made 2027-03-05 03:00 UTC");
  // Each hostile name is shown exactly as the packet wrote it, character references too.
  const std::string page = StandingsHtml(web);
  // In the raw page the name is escaped once more: each "&" becomes "&amp;", so a browser shows
  // the packet's "&amp;" and "&lt;" literally instead of decoding them.
  EXPECT_NE(page.find("R&amp;amp;D &amp;lt;b&amp;gt;"), std::string::npos);
  bool found = false;
  // Column 1 of each parsed row is the player. After charref conversion, one row must read exactly
  // as the packet wrote the name.
  for (const json& row : rows) found = found || row[1] == "R&amp;D &lt;b&gt;";
  EXPECT_TRUE(found) << rows;
}

// The sysop's title holds tags, quotes and an ESC byte. It comes out with U+FFFD for the ESC and
// its tags as text, in the JSON, in the h1 and in the page's title.
TEST(StandingsWebTest, TheLeagueItsMonthAndWhenTheyWereMade) {
  ZoneForTest zone("UTC0");
  const WebLeague league{
      .Title = "<i>Dice</i> \"Masters\"\x1B", .HubBbs = "HUB & CO", .MemberBbses = {}};
  // The last minute of the year, so the month reads December 2027.
  WebStandings web =
      BuildWebStandings("KLUNE", {.year = 2027, .month = 12, .day = 31, .hour = 23, .minute = 59},
                        WinnerValues{}, {Entry("A", "ANN", 5, "12-30")}, league);
  json doc = json::parse(StandingsJson(web));
  EXPECT_EQ(doc["league"]["title"], "<i>Dice</i> \"Masters\"\xEF\xBF\xBD");
  EXPECT_EQ(doc["league"]["hub_bbs"], "HUB & CO");
  EXPECT_EQ(doc["year"], 2027);
  EXPECT_EQ(doc["month"], 12);
  EXPECT_EQ(doc["updated"], "2027-12-31 23:59");
  json parsed = ParsePage(web);
  ExpectOnlyPlainTags(parsed);
  EXPECT_EQ(parsed["heads"]["h1"], json({"<i>Dice</i> \"Masters\"\xEF\xBF\xBD"}));
  // The page title is the league's title, a comma, then the month and year.
  EXPECT_EQ(parsed["heads"]["title"], json({"<i>Dice</i> \"Masters\"\xEF\xBF\xBD, December 2027"}));
  // A hub that is set is added after ", hub ".
  EXPECT_EQ(parsed["paras"]["league"], "The KLUNE inter-BBS league, hub HUB & CO");
  EXPECT_EQ(parsed["paras"]["month"], "Standings for December 2027, made 2027-12-31 23:59 UTC");
  EXPECT_EQ(parsed["paras"]["winner"], "No prior month winner yet");

  // Nothing set: the door's own title, no hub named.
  WebStandings plain = BuildWebStandings("KLUNE", {.year = 2027, .month = 1, .day = 2}, {}, {});
  doc = json::parse(StandingsJson(plain));
  EXPECT_TRUE(doc["league"]["title"].is_null());
  EXPECT_TRUE(doc["league"]["hub_bbs"].is_null());
  parsed = ParsePage(plain);
  EXPECT_EQ(parsed["heads"]["h1"], json({"KLUNE Inter-BBS Standings"}));
  EXPECT_EQ(parsed["paras"]["league"], "The KLUNE inter-BBS league");
}

// Totals: THREE 500, ONE 100 + 400 + 0 = 500, TWO 300 + 200 = 500. A player with 0 points still
// counts among a BBS's players.
TEST(StandingsWebTest, EachBbsWithItsPlayersTotalAndBestPlayer) {
  const std::vector<StandingsEntry> entries = {
      Entry("TWO", "T1", 300, "03-01"),   Entry("ONE", "O1", 100, "03-01"),
      Entry("THREE", "H1", 500, "03-01"), Entry("ONE", "O2", 400, "03-02"),
      Entry("TWO", "T2", 200, "03-02"),   Entry("ONE", "O3", 0, "03-03")};
  WebStandings web = BuildWebStandings("KLUNE", {.year = 2027, .month = 3, .day = 5}, {}, entries);
  struct Expected {
    int rank;
    std::string bbs;
    int players;
    double points;
    std::string best;
    double best_points;
  };
  // All three total 500: they share rank 1, in the order of their best players' rows.
  const std::vector<Expected> expected = {{1, "THREE", 1, 500, "H1", 500},
                                          {1, "ONE", 3, 500, "O2", 400},
                                          {1, "TWO", 2, 500, "T1", 300}};
  // Sorted by points, the rows run H1, O2, T1, and so on. THREE's first row is at 0, ONE's at 1
  // and TWO's at 2, which is the order the tied BBSes must keep.
  json doc = json::parse(StandingsJson(web));
  ASSERT_EQ(web.Bbses.size(), expected.size());
  ASSERT_EQ(doc["bbs_standings"].size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].bbs);
    const json& row = doc["bbs_standings"][i];
    EXPECT_EQ(row["rank"], expected[i].rank);
    EXPECT_EQ(row["bbs"], expected[i].bbs);
    EXPECT_EQ(row["players"], expected[i].players);
    EXPECT_EQ(row["points"], expected[i].points);
    EXPECT_EQ(row["best_player"], expected[i].best);
    EXPECT_EQ(row["best_points"], expected[i].best_points);
  }
  // Unequal totals: ranked by points, ranks counted past a tie.
  web = BuildWebStandings("KLUNE", {.year = 2027, .month = 3, .day = 5}, {},
                          {Entry("A", "P1", 10, "03-01"), Entry("B", "P2", 30, "03-01"),
                           Entry("C", "P3", 30, "03-01"), Entry("A", "P4", 5, "03-01")});
  // Totals are B 30, C 30 and A 10 + 5 = 15. B and C share rank 1, with B first because its row
  // comes first in the table. A's rank counts both, giving 3.
  ASSERT_EQ(web.Bbses.size(), 3u);
  EXPECT_EQ(web.Bbses[0].Bbs, "B");
  EXPECT_EQ(web.Bbses[1].Bbs, "C");
  EXPECT_EQ(web.Bbses[1].Rank, 1);
  EXPECT_EQ(web.Bbses[2].Bbs, "A");
  EXPECT_EQ(web.Bbses[2].Rank, 3);
  EXPECT_EQ(web.Bbses[2].Points, 15);
}

// The members come from the hub's list: one is empty, and one differs from the table's spelling
// only in letter case.
TEST(StandingsWebTest, MembersWithoutPlayersYetAreListedLast) {
  WebLeague league{.Title = "", .HubBbs = "", .MemberBbses = {"ONE BBS", "QUIET BBS", "", "TWO"}};
  WebStandings web = BuildWebStandings(
      "KLUNE", {.year = 2027, .month = 3, .day = 5}, {},
      {Entry("One Bbs", "ANN", 50, "03-01"), Entry("TWO", "BOB", 70, "03-02")}, league);
  json doc = json::parse(StandingsJson(web));
  // "One Bbs" in the table and "ONE BBS" in the list are one BBS, giving one row spelled as the
  // table has it. The empty member gives no row. QUIET BBS has no players, ranks after the two
  // with points and has nulls for its best player.
  EXPECT_EQ(WithoutAddresses(doc["bbs_standings"]), json::parse(R"([
      {"rank": 1, "bbs": "TWO", "players": 1, "points": 70, "best_player": "BOB",
       "best_points": 70},
      {"rank": 2, "bbs": "One Bbs", "players": 1, "points": 50, "best_player": "ANN",
       "best_points": 50},
      {"rank": 3, "bbs": "QUIET BBS", "players": 0, "points": 0, "best_player": null,
       "best_points": null}])"));
  json parsed = ParsePage(web);
  // On the page, a member without players shows "0" players, "0" points and an empty best-player
  // cell.
  EXPECT_EQ(parsed["tables"]["bbses"][3], json({"3", "QUIET BBS", "0", "0", ""}));
}

// A month with no scores yet, the day after a winner was named for February.
TEST(StandingsWebTest, AnEmptyMonthSaysSoInWords) {
  WinnerValues winner;
  winner.Month = "02";
  winner.Name = "ANN";
  winner.Points = 500;
  winner.Bbs = "ONE";
  WebStandings web = BuildWebStandings("KLUNE", {.year = 2027, .month = 3, .day = 1}, winner, {});
  json doc = json::parse(StandingsJson(web));
  EXPECT_EQ(doc["standings"], json::array());
  EXPECT_EQ(doc["bbs_standings"], json::array());
  EXPECT_EQ(doc["history"], json::array());
  EXPECT_EQ(doc["month"], 3);
  json parsed = ParsePage(web);
  ExpectOnlyPlainTags(parsed);
  // No table is written when it would have no rows: not for players, BBSes or past winners.
  EXPECT_TRUE(parsed["tables"].empty()) << parsed["tables"];  // not even a bare head row
  // The parser keeps only the last paragraph of a class, so this is the past winners' "empty"
  // text. The players' one is checked on the raw page below.
  EXPECT_EQ(parsed["paras"]["empty"], "No month has closed yet");
  // No BBSes heading: with no rows and no known members, that section is left out.
  EXPECT_EQ(parsed["heads"]["h2"], json({"Players", "Past winners"}));
  EXPECT_NE(StandingsHtml(web).find("<h2>Players</h2>\n<p class=\"empty\">No scores yet this "
                                    "month</p>"),
            std::string::npos);
  EXPECT_EQ(parsed["paras"]["winner"], "Winner of February: ANN, ONE, 500 points");
}

TEST(StandingsWebTest, PastWinnersNewestFirstOnThePageAndInTheJson) {
  WebStandings web = HostileStandings();
  web.History = {
      {.Year = 2027,
       .Month = 2,
       .HasWinner = true,
       .Player = "<b>X</b>",
       .Bbs = "B&B",
       .Points = 4321},
      {.Year = 2026, .Month = 12, .HasWinner = false, .Player = "", .Bbs = "", .Points = 0}};
  json doc = json::parse(StandingsJson(web));
  // A month without a winner has a null player and BBS in the JSON but keeps its points, 0.
  EXPECT_EQ(doc["history"], json::parse(R"([
      {"year": 2027, "month": 2, "player": "<b>X</b>", "bbs": "B&B", "points": 4321},
      {"year": 2026, "month": 12, "player": null, "bbs": null, "points": 0}])"));
  json parsed = ParsePage(web);
  // On the page that month says "No scores" in the winner column, with an empty BBS cell. Months
  // are written by name and year, in the order the history gives them.
  EXPECT_EQ(parsed["tables"]["history"], json::parse(R"([["Month", "Winner", "BBS", "Points"],
                            ["February 2027", "<b>X</b>", "B&B", "4321"],
                            ["December 2026", "No scores", "", "0"]])"));
}

// ClosedMonth names a month only when it is the month before today's. The winner's name then
// decides HasWinner.
TEST(ClosedMonthTest, OnlyTheMonthBeforeTodayIsAClosedMonth) {
  struct Case {
    std::string month;
    std::string name;
    platform::LocalTime today;
    std::optional<std::pair<int, int>> closed;  // year, month
    bool has_winner;
  };
  // February closes on any day of March, and December closes into the year before on January 1. A
  // name that is kNoPriorWinner or empty gives a closed month without a winner. "00", a stale
  // month, the current month or a month that is not two digits gives none.
  const std::vector<Case> cases = {
      {"02", "ANN", {.year = 2027, .month = 3, .day = 1}, std::pair{2027, 2}, true},
      {"02", "ANN", {.year = 2027, .month = 3, .day = 31}, std::pair{2027, 2}, true},
      {"12", "ANN", {.year = 2027, .month = 1, .day = 1}, std::pair{2026, 12}, true},
      {"02",
       scoreboard::kNoPriorWinner,
       {.year = 2027, .month = 3, .day = 2},
       std::pair{2027, 2},
       false},
      {"02", "", {.year = 2027, .month = 3, .day = 2}, std::pair{2027, 2}, false},
      {"00", scoreboard::kNoPriorWinner, {.year = 2027, .month = 3, .day = 2}, std::nullopt, false},
      {"01", "ANN", {.year = 2027, .month = 3, .day = 2}, std::nullopt, false},  // stale
      {"03", "ANN", {.year = 2027, .month = 3, .day = 2}, std::nullopt, false},
      {"2 ", "ANN", {.year = 2027, .month = 3, .day = 2}, std::nullopt, false},
      {"X2", "ANN", {.year = 2027, .month = 3, .day = 2}, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.month + " " + c.name + " " + std::to_string(c.today.month));
    WinnerValues winner;
    winner.Month = c.month;
    winner.Name = c.name;
    winner.Points = 250;
    winner.Bbs = "ONE";
    std::optional<MonthWinner> closed = ClosedMonth(winner, c.today);
    ASSERT_EQ(closed.has_value(), c.closed.has_value());
    if (!closed) continue;
    EXPECT_EQ(closed->Year, c.closed->first);
    EXPECT_EQ(closed->Month, c.closed->second);
    EXPECT_EQ(closed->HasWinner, c.has_winner);
    // Without a winner, the record's player is empty and its points 0, even though the header said
    // 250.
    EXPECT_EQ(closed->Player, c.has_winner ? "ANN" : "");
    EXPECT_EQ(closed->Points, c.has_winner ? 250 : 0);
  }
}

// Each case sets TZ, builds a page whose next run is given in minutes after midnight, then checks
// the made time, the JSON's zone fields and the next-update text.
TEST(StandingsWebTest, TimesCarryTheirZoneAndTheNextUpdate) {
  // A POSIX TZ rule: one hour east of UTC, with summer time from the last Sunday of March to the
  // last Sunday of October.
  const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";
  struct Case {
    const char* tz;
    platform::LocalTime made;
    int next_minute;  // -1: not set
    std::string made_text;
    std::string next_text;  // empty: no next update shown
    // A json, so the case with only a numeric zone can expect null.
    json json_zone;
    std::string json_offset;
    std::string json_next;
  };
  // A made time before the run's minute gives the same day. The same minute or later gives the
  // next day: made at 04:30 with a 04:30 run, the next update is March 15.
  const std::vector<Case> cases = {
      {"UTC0",
       {.year = 2027, .month = 3, .day = 5, .hour = 3},
       -1,
       "2027-03-05 03:00 UTC",
       "",
       "UTC",
       "+00:00",
       ""},
      // Later the same day; the next day when the time has come (or passed).
      {kCentralEurope,
       {.year = 2027, .month = 3, .day = 14, .hour = 2},
       4 * 60 + 30,
       "2027-03-14 02:00 CET (UTC+01:00)",
       "2027-03-14 04:30 CET (UTC+01:00)",
       "CET",
       "+01:00",
       "2027-03-14 04:30"},
      {kCentralEurope,
       {.year = 2027, .month = 3, .day = 14, .hour = 4, .minute = 30},
       4 * 60 + 30,
       "2027-03-14 04:30 CET (UTC+01:00)",
       "2027-03-15 04:30 CET (UTC+01:00)",
       "CET",
       "+01:00",
       "2027-03-15 04:30"},
      // Summer time starts in the night between: the next run is in the other zone.
      {kCentralEurope,
       {.year = 2027, .month = 3, .day = 27, .hour = 4, .minute = 31},
       4 * 60 + 30,
       "2027-03-27 04:31 CET (UTC+01:00)",
       "2027-03-28 04:30 CEST (UTC+02:00)",
       "CET",
       "+01:00",
       "2027-03-28 04:30"},
      // Over the year's end.
      {kCentralEurope,
       {.year = 2027, .month = 12, .day = 31, .hour = 23, .minute = 59},
       15,
       "2027-12-31 23:59 CET (UTC+01:00)",
       "2028-01-01 00:15 CET (UTC+01:00)",
       "CET",
       "+01:00",
       "2028-01-01 00:15"},
      // Zones west of UTC and zones the rules give only as a number.
      {"NST+3:30",
       {.year = 2027, .month = 6, .day = 1, .hour = 1},
       0,
       "2027-06-01 01:00 NST (UTC-03:30)",
       "2027-06-02 00:00 NST (UTC-03:30)",
       "NST",
       "-03:30",
       "2027-06-02 00:00"},
      {"<+03>-3",
       {.year = 2027, .month = 6, .day = 1, .hour = 1},
       -1,
       "2027-06-01 01:00 UTC+03:00",
       "",
       nullptr,
       "+03:00",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tz) + " " + c.made_text);
    // Set for each case and restored at the end of each pass.
    ZoneForTest zone(c.tz);
    WebLeague league;
    league.NextUpdateMinute = c.next_minute;
    WebStandings web = BuildWebStandings("KLUNE", c.made, {}, {}, league);
    json parsed = ParsePage(web);
    const std::string month = parsed["paras"]["month"];
    // Only the text from ", made " on is compared; the part before it names the month.
    EXPECT_EQ(month.substr(month.find(", made ")), ", made " + c.made_text) << month;
    json doc = json::parse(StandingsJson(web));
    EXPECT_EQ(doc["time_zone"], c.json_zone);
    EXPECT_EQ(doc["utc_offset"], c.json_offset);
    // With no next run set, there is no "next" paragraph at all and the JSON's next_update is
    // null.
    if (c.next_text.empty()) {
      EXPECT_FALSE(parsed["paras"].contains("next")) << parsed["paras"];
      EXPECT_TRUE(doc["next_update"].is_null());
    } else {
      EXPECT_EQ(parsed["paras"]["next"], "Next update about " + c.next_text);
      EXPECT_EQ(doc["next_update"]["time"], c.json_next);
    }
  }
}

// The year is added only to a valid MM-DD. Month 13, a one-digit month, a slash or an empty date
// is shown as it is. A December date in January's table takes the year before.
TEST(StandingsWebTest, LastPlayedHasTheYear) {
  struct Case {
    platform::LocalTime month;
    std::string date;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {{.year = 2027, .month = 3, .day = 14}, "03-13", "2027-03-13"},
      {{.year = 2027, .month = 3, .day = 14}, "02-28", "2027-02-28"},
      // January's table may still hold December's players: they played the year before.
      {{.year = 2028, .month = 1, .day = 1}, "12-31", "2027-12-31"},
      {{.year = 2028, .month = 1, .day = 1}, "01-01", "2028-01-01"},
      // Not a date of that form: as it is.
      {{.year = 2027, .month = 3, .day = 14}, "13-01", "13-01"},
      {{.year = 2027, .month = 3, .day = 14}, "3-13", "3-13"},
      {{.year = 2027, .month = 3, .day = 14}, "03/13", "03/13"},
      {{.year = 2027, .month = 3, .day = 14}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    // The same text is checked in the built row, in the page's last column and in the JSON's
    // last_played.
    WebStandings web = BuildWebStandings("KLUNE", c.month, {}, {Entry("A", "ANN", 5, c.date)});
    ASSERT_EQ(web.Rows.size(), 1u);
    EXPECT_EQ(web.Rows[0].FullDate, c.shown);
    json parsed = ParsePage(web);
    EXPECT_EQ(parsed["tables"]["players"][1][4], c.shown);
    EXPECT_EQ(json::parse(StandingsJson(web))["standings"][0]["last_played"], c.shown);
  }
}

// Scheme checks ignore letter case. A known scheme without "//", or with nothing after it, is
// reported as having no host. A bad character is reported even when the scheme is also wrong, as
// the data: case shows.
TEST(WebAddressTest, OnlyTelnetAndWebAddressesMayBeLinked) {
  struct Case {
    std::string url;
    std::string problem;  // empty: may be linked
  };
  const std::vector<Case> cases = {
      {"telnet://bbs.example.org:2323", ""},
      {"TELNET://BBS.EXAMPLE.ORG", ""},
      {"http://bbs.example.org/", ""},
      {"https://bbs.example.org/?a=1&b='2'#top", ""},
      {"HttpS://[2001:db8::1]:8080/", ""},
      {"javascript:alert(1)", "not a telnet:, http: or https: address"},
      {"JavaScript://%0Aalert(1)", "not a telnet:, http: or https: address"},
      {"data:text/html,<b>x</b>", "holds \"<\", which an address may not"},
      {"ftp://files.example.org/", "not a telnet:, http: or https: address"},
      {"vbscript:x", "not a telnet:, http: or https: address"},
      {"bbs.example.org:23", "not a telnet:, http: or https: address"},
      {"//bbs.example.org", "not a telnet:, http: or https: address"},
      {"telnet:bbs.example.org", "no host after \"telnet://\""},
      {"https://", "no host after \"https://\""},
      {"https:///etc/passwd", "no host after \"https://\""},
      {"https://x.org/ onmouseover=alert(1)", "holds a blank, a control or a non-ASCII character"},
      {"https://x.org/\"onmouseover=\"alert(1)", "holds \"\"\", which an address may not"},
      {"https://x.org/<script>", "holds \"<\", which an address may not"},
      {"https://x.org/a\tb", "holds a blank, a control or a non-ASCII character"},
      {"https://x.org/\x7F", "holds a blank, a control or a non-ASCII character"},
      {"https://b\xC3\xBC.example/", "holds a blank, a control or a non-ASCII character"},
      {"https://x.org/" + std::string(986, 'a'), ""},  // 1000 characters
      {"https://x.org/" + std::string(987, 'a'), "longer than 1000 characters"},
      {"", "not a telnet:, http: or https: address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(AddressProblem(c.url), c.problem);
  }
}

// A list as an editor may save it: a UTF-8 byte order mark, CRLF and LF endings, blank and comment
// lines, leading blanks, and a tab between address and name.
TEST(WebAddressTest, TheListLineByLine) {
  const std::string list =
      "\xEF\xBB\xBF# How to reach the league's BBSes\r\n"
      "telnet://bbs.northern.example:2323   NORTHERN LIGHTS BBS  \r\n"
      "\r\n"
      "   https://dicecellar.example/?a=1&b=2\tThe Dice Cellar\n"
      "javascript:alert(1) EVIL BBS\n"
      "https://lonely.example/\n"
      "telnet://second.example northern lights bbs\n"
      "http://x.example/ \x1B[31mRED\n"
      "  # an indented comment";
  std::vector<std::string> notes;
  std::vector<WebAddress> addresses = ParseAddressList(list, notes);
  ASSERT_EQ(addresses.size(), 3u);
  // Trailing blanks of the name are dropped.
  EXPECT_EQ(addresses[0].Bbs, "NORTHERN LIGHTS BBS");
  EXPECT_EQ(addresses[0].Url, "telnet://bbs.northern.example:2323");
  EXPECT_EQ(addresses[1].Bbs, "The Dice Cellar");
  EXPECT_EQ(addresses[1].Url, "https://dicecellar.example/?a=1&b=2");
  // The ESC byte in the name shows as U+FFFD, and a control byte in the name does not leave the
  // line out.
  EXPECT_EQ(addresses[2].Bbs, "\xEF\xBF\xBD[31mRED");
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "Web Address Line 5 Left Out: the address not a telnet:, http: or "
                       "https: address",
                       "Web Address Line 6 Left Out: no BBS name after the address",
                       "Web Address Line 7 Left Out: northern lights bbs has an address on an "
                       "earlier line"}));
}

// The address list and the text about the league are cut into lines as every text file
// SCORLINK reads: a Ctrl-Z at the very end (a DOS editor's end of file) is no character of
// the last line, nor a line of its own.
TEST(WebAddressTest, ACtrlZAtTheEndIsTheEndOfTheFile) {
  // Once after a CRLF and once straight after the name: neither may leave a stray character in the
  // name or a note for an extra line.
  for (const std::string list :
       {"telnet://a.example A BBS\r\n\x1a", "telnet://a.example A BBS\x1a"}) {
    std::vector<std::string> notes;
    std::vector<WebAddress> addresses = ParseAddressList(list, notes);
    ASSERT_EQ(addresses.size(), 1u);
    EXPECT_EQ(addresses[0].Bbs, "A BBS");
    EXPECT_EQ(notes, std::vector<std::string>{});
  }
  WebLeague league;
  league.About = "One line.\r\n\x1a";
  WebStandings web = BuildWebStandings("KLUNE", {.year = 2027, .month = 3, .day = 14}, {},
                                       {Entry("A", "ANN", 5, "03-13")}, league);
  // The about text's CRLF and Ctrl-Z leave one paragraph holding just "One line.".
  EXPECT_EQ(ParsePage(web)["para_lists"]["about"], json({"One line."}));
}

// The page of three BBSes, two of them with an address from the list.
WebStandings LinkedStandings(const std::vector<WebAddress>& addresses) {
  WebLeague league;
  league.Addresses = addresses;
  return BuildWebStandings(
      "KLUNE", {.year = 2027, .month = 3, .day = 14}, {},
      {Entry("NORTHERN LIGHTS BBS", "ANN", 300, "03-13"),
       Entry("The Dice Cellar", "BOB", 200, "03-12"), Entry("QUIET BBS", "CID", 100, "03-11")},
      league);
}

// Addresses are matched to BBSes ignoring letter case. UNKNOWN BBS is on no row, so it gets no
// link.
TEST(WebAddressTest, AddressesAreLinksEscapedInTheirAttribute) {
  // Already holds character references and a quote. The href must carry them escaped, so the link
  // goes to exactly this text.
  const std::string tricky = "https://dicecellar.example/?a=1&amp;b='2'&lt;";
  WebStandings web = LinkedStandings({{"northern lights bbs", "telnet://bbs.northern.example:2323"},
                                      {"THE DICE CELLAR", tricky},
                                      {"UNKNOWN BBS", "https://unknown.example/"}});
  json parsed = ParsePage(web);
  // The only tags beyond the plain page's are the two links.
  size_t links = 0;
  for (const json& tag : parsed["tags"]) links += tag == "a" ? 1 : 0;
  EXPECT_EQ(links, 2u);
  EXPECT_EQ(parsed["links"], json({"telnet://bbs.northern.example:2323", tricky}));
  const json& bbses = parsed["tables"]["bbses"];
  // With an address in use, the BBS table gets a sixth column.
  EXPECT_EQ(bbses[0],
            json({"Rank", "BBS", "Players", "Total points", "Best player", "How to reach it"}));
  EXPECT_EQ(bbses[1][5], "telnet://bbs.northern.example:2323");
  EXPECT_EQ(bbses[2][5], tricky);
  // A BBS with no address has an empty cell in that column.
  EXPECT_EQ(bbses[3], json({"3", "QUIET BBS", "1", "100", "CID (100)", ""}));
  const std::string page = StandingsHtml(web);
  // In the attribute "&" becomes "&amp;" and "'" becomes "&#39;". The parser's charref conversion
  // turns these back into the list's text, as checked above.
  EXPECT_NE(page.find("<a href=\"https://dicecellar.example/?a=1&amp;amp;b=&#39;2&#39;&amp;lt;\">"),
            std::string::npos)
      << page;
  json doc = json::parse(StandingsJson(web));
  EXPECT_EQ(doc["bbs_standings"][1]["address"], tricky);
  // Index 2 is QUIET BBS, which has no address: null in the JSON.
  EXPECT_TRUE(doc["bbs_standings"][2]["address"].is_null());

  // An address that may not be linked never reaches the page, however it got into the list.
  web = LinkedStandings({{"QUIET BBS", "javascript:alert(1)"}});
  EXPECT_EQ(web.Bbses[2].Address, "");
  EXPECT_EQ(StandingsHtml(web).find("javascript"), std::string::npos);
  EXPECT_EQ(StandingsHtml(web), StandingsHtml(LinkedStandings({})));
}

// The header and footer go in byte for byte. The about text is escaped, split into paragraphs at
// blank lines, and its line breaks become <br>.
TEST(StandingsWebTest, HeaderFooterAndAboutAsTheSysopWroteThem) {
  WebLeague league;
  league.HeaderHtml =
      "<nav class=\"site\"><a href=\"/\">Home</a> &middot; J\xC3\xBCrgen's BBS</nav>";
  league.FooterHtml = "<footer><small>&copy; 2027 the sysop</small></footer>\n";
  league.About =
      "What the league is: <b>dice</b> & friends.\r\n"
      "Second line.\r\n"
      "\r\n\r\n"
      "  How to join: call us.  \n";
  WebStandings web = BuildWebStandings("KLUNE", {.year = 2027, .month = 3, .day = 14}, {},
                                       {Entry("A", "ANN", 5, "03-13")}, league);
  const std::string page = StandingsHtml(web);
  // Header and footer byte for byte, first and last in the body.
  EXPECT_NE(page.find("<body>\n" + league.HeaderHtml + "\n<h1>"), std::string::npos) << page;
  // The footer follows the past winners' last paragraph and ends right before </body>. Its own
  // trailing newline stands for the one added after a footer without it.
  EXPECT_NE(page.find("No month has closed yet</p>\n" + league.FooterHtml + "</body>\n</html>\n"),
            std::string::npos)
      << page;
  // The text about the league is text: its markup shows as written, its paragraphs kept.
  json parsed = ParsePage(web);
  // Two blank lines between paragraphs still make a single break. Leading blanks stay; trailing
  // blanks and CRs go.
  EXPECT_EQ(parsed["para_lists"]["about"],
            json({"What the league is: <b>dice</b> & friends.\nSecond line.",
                  "  How to join: call us."}));
  EXPECT_NE(page.find("<h2>About the league</h2>\n<p class=\"about\">What the league is: "
                      "&lt;b&gt;dice&lt;/b&gt; &amp; friends.<br>\nSecond line.</p>\n"
                      "<p class=\"about\">  How to join: call us.</p>\n<h2>Players</h2>"),
            std::string::npos)
      << page;
  // The about heading comes first, before Players.
  EXPECT_EQ(parsed["heads"]["h2"], json({"About the league", "Players", "BBSes", "Past winners"}));
}

// With none of the sysop's parts set, the page is the page of before: no header, footer,
// about text, next update or address column.
TEST(StandingsWebTest, WithoutTheSysopsPartsThePageIsAsBefore) {
  ZoneForTest zone("UTC0");
  // HostileStandings sets none of the sysop's parts.
  WebStandings plain = HostileStandings();
  const std::string page = StandingsHtml(plain);
  // With no header, <body> is followed straight by the h1.
  EXPECT_NE(page.find("</style>\n</head>\n<body>\n<h1>"), std::string::npos);
  EXPECT_NE(page.find("No month has closed yet</p>\n</body>\n</html>\n"), std::string::npos);
  EXPECT_EQ(page.find("<a "), std::string::npos);
  EXPECT_EQ(page.find("About the league"), std::string::npos);
  EXPECT_EQ(page.find("Next update"), std::string::npos);
  EXPECT_EQ(page.find("How to reach it"), std::string::npos);
  json parsed = ParsePage(plain);
  ExpectOnlyPlainTags(parsed);
  EXPECT_EQ(parsed["heads"]["h2"], json({"Players", "BBSes", "Past winners"}));

  // Settings left unset read nothing and change nothing.
  WebLeague league;
  std::vector<std::string> notes;
  // Default settings name no file and no time, so nothing is read, no note is made and the league
  // stays as it was.
  EXPECT_EQ(ReadWebPageFiles({}, league, notes), "");
  EXPECT_TRUE(notes.empty());
  EXPECT_TRUE(league.Addresses.empty());
  EXPECT_EQ(league.HeaderHtml, "");
  EXPECT_EQ(league.FooterHtml, "");
  EXPECT_EQ(league.About, "");
  EXPECT_EQ(league.NextUpdateMinute, -1);
  // An address list naming no BBS on the page leaves it as it is too.
  EXPECT_EQ(StandingsHtml(LinkedStandings({{"ELSEWHERE", "https://elsewhere.example/"}})),
            StandingsHtml(LinkedStandings({})));
}

// A whole run in-process at a node with SCORLINK_WEB's folder given.
RunOutcome RunNode(const fs::path& door_dir, const fs::path& web_dir, std::string& screen_text,
                   const WebPageSettings& settings = {}, std::ostream* errors = nullptr) {
  // The fake clock stands at 02:30 on March 5, and the command tail names no HUB, so the run is a
  // node's.
  testing_support::FakeClock clock({.year = 2027, .month = 3, .day = 5, .hour = 2, .minute = 30});
  std::ostringstream screen;
  RunOptions options;
  options.Dir = door_dir;
  options.CommandTail = "KLUNE KLUNE.CFG";
  options.Clock = &clock;
  options.ScreenOut = &screen;
  options.WebDir = web_dir;
  options.WebPage = settings;
  options.ErrorOut = errors;
  RunOutcome outcome = RunScorlink(options);
  screen_text = screen.str();
  return outcome;
}

// Node 101's configuration and a score file with two players of one BBS. The second name carries a
// PC letter and a tag, and with 700 points it ranks first.
void PrepareNode(const fs::path& dir) {
  WriteFile(dir / "KLUNE.CFG", JoinLines(KluneConfigLines("101")));
  WriteFile(dir / "KLUNE.ISC",
            ScoreBytes(scoreboard::NewScoreHeader(),
                       {Record("SOME BBS", "ALICE", 300, "03-04"), Record("SOME BBS",
                                                                          "B\x81"
                                                                          "RBEL <i>",
                                                                          700, "03-04")}));
}

// A node's door folder with its configuration and score file, beside a web folder.
struct WebNode {
  // Members are built in declaration order, so `root` exists before `door` and `web` are made from
  // its path.
  TempDir root;
  fs::path door = root.path() / "door";
  fs::path web = root.path() / "web";
  // With make_web false, the web folder is not created; the missing-folder test uses this.
  explicit WebNode(bool make_web = true) {
    fs::create_directories(door);
    if (make_web) fs::create_directories(web);
    PrepareNode(door);
  }
};

TEST(StandingsWebTest, RunWritesTheTableItWroteToTheScoreFile) {
  WebNode node;
  const fs::path& door = node.door;
  const fs::path& web = node.web;
  std::string screen;
  ASSERT_EQ(RunNode(door, web, screen), RunOutcome::kCompleted);

  json doc = json::parse(ReadFile(web / "klune-standings.json"));
  auto isc = scoreboard::ReadScoreFile(door, "KLUNE.ISC");
  ASSERT_TRUE(isc.has_value());
  // As many rows as records, and each record is matched through WebText of its name and its
  // points.
  ASSERT_EQ(doc["standings"].size(), isc->Records.size());
  for (const scoreboard::ScoreRecord& r : isc->Records) {
    bool found = false;
    for (const json& row : doc["standings"]) {
      if (row["player"] == WebText(r.EntryName) && row["points"] == r.EntryScore) found = true;
    }
    EXPECT_TRUE(found) << r.EntryName;
  }
  // The 700-point player is first, with the name in UTF-8 and the tag as text. In the HTML the tag
  // is escaped.
  EXPECT_EQ(doc["standings"][0]["player"], "B\xC3\xBCRBEL <i>");
  EXPECT_NE(ReadFile(web / "klune-standings.html").find("B\xC3\xBCRBEL &lt;i&gt;"),
            std::string::npos);
  // Only the two files are left in the folder: the temporary names were renamed.
  size_t files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(web)) ++files;
  EXPECT_EQ(files, 2u);
  EXPECT_NE(ReadFile(door / "SCORLINK.LOG").find(" Web Standings Written: klune-standings.json"),
            std::string::npos);
}

// A web folder that does not exist: the run ends with kWebNotWritten, exit code 3, and the error
// output says why.
TEST(StandingsWebTest, MissingFolderIsToldAndTheExchangeStillCompletes) {
  WebNode node(/*make_web=*/false);
  const fs::path& root_dir = node.root.path();
  const fs::path& door = node.door;
  std::string screen;
  std::ostringstream errors;
  ASSERT_EQ(RunNode(door, root_dir / "no-such-folder", screen, {}, &errors),
            RunOutcome::kWebNotWritten);
  EXPECT_EQ(ExitCodeFor(RunOutcome::kWebNotWritten), 3);
  // The error line is the log's text with the program's prefix and a note that the exchange
  // completed.
  EXPECT_EQ(errors.str(), "scorlink: web standings not written: Web Standings Folder Not Found: " +
                              (root_dir / "no-such-folder").string() +
                              " (the exchange itself completed; see SCORLINK.LOG)\n");
  std::string log = ReadFile(door / "SCORLINK.LOG");
  EXPECT_NE(log.find(" Web Standings Folder Not Found: "), std::string::npos) << log;
  EXPECT_NE(log.find(" Inter-BBS Import/Export Completed Successfully "), std::string::npos);
  // The exchange's own results stand: the outbound packet exists and the score file holds both
  // records.
  EXPECT_TRUE(fs::exists(door / "KLUNE0.101"));
  auto isc = scoreboard::ReadScoreFile(door, "KLUNE.ISC");
  ASSERT_TRUE(isc.has_value());
  EXPECT_EQ(isc->Records.size(), 2u);
  // The run does not create the missing folder.
  EXPECT_FALSE(fs::exists(root_dir / "no-such-folder"));
}

// Each of the sysop's settings that cannot be read or understood: the run says so (log and
// error output), writes the JSON, and leaves the page of before as it was.
TEST(StandingsWebTest, SettingsThatCannotBeReadKeepThePageOfBefore) {
  TempDir files;
  WriteFile(files.path() / "good.html", "<p>mine</p>");
  fs::create_directory(files.path() / "a-folder");
  // One byte over kWebPageFileLimit; the message names the limit, 65536 bytes.
  WriteFile(files.path() / "large.txt", std::string(kWebPageFileLimit + 1, 'x'));
  WriteFile(files.path() / "locked.html", "<p>locked</p>");
  // No permissions at all, so a reader that is not root gets "Permission denied".
  fs::permissions(files.path() / "locked.html", fs::perms::none);
  const fs::path f = files.path();
  struct Case {
    WebPageSettings settings;
    std::string problem;
  };
  // The last case has a good header but a missing footer: one unreadable file is enough to keep
  // the old page.
  std::vector<Case> cases = {
      {{.Header = f / "missing.html"},
       "Web Header Not Found (" + (f / "missing.html").string() + ")"},
      {{.Footer = f / "a-folder"},
       "Web Footer Not a Plain File (" + (f / "a-folder").string() + ")"},
      {{.About = f / "large.txt"},
       "Web About Text Too Large (" + (f / "large.txt").string() + "): 65536 bytes at most"},
      {{.Addresses = f / "missing.txt"},
       "Web Address List Not Found (" + (f / "missing.txt").string() + ")"},
      {{.NextUpdate = "25:00"}, "Web Next Update Not a Time of Day (HH:MM): 25:00"},
      {{.NextUpdate = "4.30"}, "Web Next Update Not a Time of Day (HH:MM): 4.30"},
      {{.Header = f / "good.html", .Footer = f / "missing.html"},
       "Web Footer Not Found (" + (f / "missing.html").string() + ")"},
  };
  if (::geteuid() != 0) {  // root reads any file
    cases.push_back(
        {{.Header = f / "locked.html"},
         "Web Header Not Readable (" + (f / "locked.html").string() + "): Permission denied"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem);
    // A fresh node for each case, with a page standing for the one written the night before.
    WebNode node;
    WriteFile(node.web / "klune-standings.html", "the page of the night before");
    std::string screen;
    std::ostringstream errors;
    EXPECT_EQ(RunNode(node.door, node.web, screen, c.settings, &errors),
              RunOutcome::kWebNotWritten);
    EXPECT_EQ(ReadFile(node.web / "klune-standings.html"), "the page of the night before");
    // The JSON is still written, with the node's two players.
    EXPECT_EQ(json::parse(ReadFile(node.web / "klune-standings.json"))["standings"].size(), 2u);
    const std::string said = c.problem + "; klune-standings.html Not Written";
    EXPECT_NE(ReadFile(node.door / "SCORLINK.LOG").find(" " + said + "\r\n"), std::string::npos)
        << ReadFile(node.door / "SCORLINK.LOG");
    EXPECT_EQ(errors.str(), "scorlink: web standings not written: " + said +
                                " (the exchange itself completed; see SCORLINK.LOG)\n");
    // The exchange's packet is written whatever the web settings say.
    EXPECT_TRUE(fs::exists(node.door / "KLUNE0.101"));
  }
}

// Every part set, from files as a sysop writes them: the page has them all; an address the
// list may not link is a line in the log, and the run is complete.
TEST(StandingsWebTest, ARunPutsInEverySysopPart) {
  ZoneForTest zone("UTC0");
  WebNode node;
  TempDir files;
  const fs::path f = files.path();
  WriteFile(f / "header.html", "<div id=\"mine\">J\xC3\xBCrgen's BBS &amp; more</div>\n");
  WriteFile(f / "footer.html", "<p id=\"foot\">bye</p>");
  WriteFile(f / "about.txt", "Join us & play.\n");
  WriteFile(f / "addresses.txt",
            "telnet://some.example:23 SOME BBS\n"
            "javascript:alert(1) SOME OTHER BBS\n");
  // The header is reached through a symbolic link in the sysop's own folder, and it is read
  // through that link.
  fs::create_symlink(f / "header.html", f / "header-link.html");  // the sysop's own link
  std::string screen;
  std::ostringstream errors;
  // "4:30" has a one-digit hour and is accepted. With the clock at 02:30, the next run is the same
  // day at 04:30.
  ASSERT_EQ(RunNode(node.door, node.web, screen,
                    {.Addresses = f / "addresses.txt",
                     .Header = f / "header-link.html",
                     .Footer = f / "footer.html",
                     .About = f / "about.txt",
                     .NextUpdate = "4:30"},
                    &errors),
            RunOutcome::kCompleted);
  // A left-out address is no error: the error output stays empty and the run completes.
  EXPECT_EQ(errors.str(), "");
  const std::string page = ReadFile(node.web / "klune-standings.html");
  EXPECT_NE(page.find("<body>\n<div id=\"mine\">J\xC3\xBCrgen's BBS &amp; more</div>\n<h1>"),
            std::string::npos);
  EXPECT_NE(page.find("No month has closed yet</p>\n<p id=\"foot\">bye</p>\n</body>\n</html>\n"),
            std::string::npos);
  // The about text's "&" is escaped and its final newline dropped.
  EXPECT_NE(page.find("<p class=\"about\">Join us &amp; play.</p>"), std::string::npos);
  EXPECT_NE(page.find("<a href=\"telnet://some.example:23\">telnet://some.example:23</a>"),
            std::string::npos);
  EXPECT_NE(page.find("<p class=\"next\">Next update about 2027-03-05 04:30 UTC</p>"),
            std::string::npos);
  const std::string log = ReadFile(node.door / "SCORLINK.LOG");
  // The javascript: line is noted in the log with its line number, 2.
  EXPECT_NE(log.find(" Web Address Line 2 Left Out: the address not a telnet:, http: or https: "
                     "address\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(" Web Standings Written: "), std::string::npos);
}

// A web folder others can write into: a link planted at a page's name, or at the name the
// scratch file had before it was made unique, never leads the writer to another file.
TEST(StandingsWebTest, LinksInTheWebFolderAreReplacedNeverFollowed) {
  WebNode node;
  const fs::path& root_dir = node.root.path();
  const fs::path& door = node.door;
  const fs::path& web = node.web;
  const std::string precious = "another user's file\n";
  for (const char* name : {"json.target", "planted.target"}) {
    std::ofstream(root_dir / name, std::ios::binary) << precious;
  }
  fs::create_symlink(root_dir / "json.target", web / "klune-standings.json");
  // The link at the JSON's name and the one at a temporary name built from the process id both
  // point at files outside the web folder.
  fs::create_symlink(root_dir / "planted.target",
                     web / (".klune-standings.html." + std::to_string(getpid()) + ".tmp"));
  std::string screen;
  ASSERT_EQ(RunNode(door, web, screen), RunOutcome::kCompleted);
  // Both targets keep their contents: the writer replaced the link at the JSON's name with a file
  // and never wrote through the planted one.
  EXPECT_EQ(ReadFile(root_dir / "json.target"), precious);
  EXPECT_EQ(ReadFile(root_dir / "planted.target"), precious);
  // A regular file that parses now stands at the JSON's name.
  EXPECT_FALSE(fs::is_symlink(web / "klune-standings.json"));
  EXPECT_NO_THROW(json::parse(ReadFile(web / "klune-standings.json")));
  EXPECT_NE(ReadFile(web / "klune-standings.html").find("<html"), std::string::npos);
}

// The real program takes the web folder and the league's names from its environment.
TEST(StandingsWebTest, TheProgramTakesTheLeagueFromItsEnvironment) {
  // Sets the three variables for the child program that RunScorlinkBinary starts. They are unset
  // before any assertion, so a failure leaves no setting behind for later tests.
  WebNode node;
  ::setenv(kWebDirVariable, node.web.c_str(), 1);
  ::setenv(kWebTitleVariable, "Dice & Co League", 1);
  ::setenv(kWebHubVariable, "FAR AWAY HUB", 1);
  BinaryResult result = RunScorlinkBinary(node.door, {"KLUNE", "KLUNE.CFG"}, "2027-03-05 02:30:00");
  ::unsetenv(kWebDirVariable);
  ::unsetenv(kWebTitleVariable);
  ::unsetenv(kWebHubVariable);
  ASSERT_EQ(result.exit_code, 0) << result.screen;
  json doc = json::parse(ReadFile(node.web / "klune-standings.json"));
  // The title and hub come from the environment as they are, "&" included.
  EXPECT_EQ(doc["league"]["title"], "Dice & Co League");
  EXPECT_EQ(doc["league"]["hub_bbs"], "FAR AWAY HUB");
  EXPECT_EQ(doc["year"], 2027);
  EXPECT_EQ(doc["month"], 3);
  EXPECT_EQ(doc["standings"].size(), 2u);
}

// Three BBSes over a month's end, each run in-process with its own web folder: the nodes run,
// their packets go to the hub, the hub runs, its packet goes back to the nodes.
class WebLeagueTest : public ::testing::Test {
 protected:
  // One BBS: its name, its node number, its door folder and its web folder.
  struct Bbs {
    std::string name;
    std::string node;
    fs::path dir;
    fs::path web;
  };

  // Makes each BBS's two folders and its configuration, with the line at index 1 overwritten by
  // the BBS's name.
  void SetUp() override {
    bbses_ = {{"HUB BBS", "000", root_.path() / "hub", root_.path() / "hub-web"},
              {"ALPHA BBS", "001", root_.path() / "alpha", root_.path() / "alpha-web"},
              {"BETA BBS", "002", root_.path() / "beta", root_.path() / "beta-web"}};
    for (const Bbs& b : bbses_) {
      fs::create_directory(b.dir);
      fs::create_directory(b.web);
      std::vector<std::string> config = KluneConfigLines(b.node);
      config[1] = b.name;
      WriteFile(b.dir / "KLUNE.CFG", JoinLines(config));
    }
    // The hub's list of its nodes, number then name. These are the members listed on the hub's
    // page.
    WriteFile(Hub().dir / "IBBSNode.HUB", "001 ALPHA BBS\r\n002 BETA BBS\r\n");
    // The month's scores as each BBS's game wrote them.
    auto game = [](const Bbs& b, std::vector<scoreboard::ScoreRecord> records) {
      WriteFile(b.dir / "KLUNE.ISC", ScoreBytes(scoreboard::NewScoreHeader(), records));
    };
    // Totals: ALPHA 100 + 260 = 360, BETA 200, HUB 150, which is the BBS table expected below.
    game(Hub(), {Record("HUB BBS", "HAL", 150, "03-20")});
    game(bbses_[1], {Record("ALPHA BBS", "ANN", 100, "03-21"),
                     Record("ALPHA BBS", "<AMY & \"CO\">", 260, "03-22")});
    game(bbses_[2], {Record("BETA BBS", "BOB", 200, "03-23")});
  }
  const Bbs& Hub() const { return bbses_[0]; }

  // One run with its own fake clock. The hub's command tail adds HUB, and only the nodes get
  // WebHub.
  void Run(const Bbs& b, const platform::LocalTime& when) {
    testing_support::FakeClock clock(when);
    std::ostringstream screen;
    RunOptions options;
    options.Dir = b.dir;
    // BBSes are told apart by address, so `b` must be an element of bbses_.
    options.CommandTail = &b == &Hub() ? "KLUNE KLUNE.CFG HUB" : "KLUNE KLUNE.CFG";
    options.Clock = &clock;
    options.ScreenOut = &screen;
    options.WebDir = b.web;
    options.WebTitle = "Test League";
    if (&b != &Hub()) options.WebHub = "HUB BBS";
    // An ASSERT in a void helper returns only from the helper. The calling test goes on, and its
    // later checks then fail.
    ASSERT_EQ(RunScorlink(options), RunOutcome::kCompleted) << screen.str();
  }

  // One night of the league. Each node runs and its packet is moved into the hub's folder; then
  // the hub runs and its packet is copied to every node. A node therefore takes in the hub's data
  // only on its next run.
  void Night(const platform::LocalTime& when) {
    for (size_t i = 1; i < bbses_.size(); ++i) {
      Run(bbses_[i], when);
      std::string packet = "KLUNE0." + bbses_[i].node;
      fs::rename(bbses_[i].dir / packet, Hub().dir / packet);
    }
    Run(Hub(), when);
    for (size_t i = 1; i < bbses_.size(); ++i) {
      fs::copy_file(Hub().dir / "KLUNE0.000", bbses_[i].dir / "KLUNE0.000",
                    fs::copy_options::overwrite_existing);
    }
  }

  // Empty when no history file exists yet. The error_code keeps exists from throwing.
  static std::string History(const Bbs& b) {
    std::error_code ec;
    return fs::exists(b.web / "klune-winners.jsonl", ec) ? ReadFile(b.web / "klune-winners.jsonl")
                                                         : "";
  }
  static json Json(const Bbs& b) { return json::parse(ReadFile(b.web / "klune-standings.json")); }

  TempDir root_;
  std::vector<Bbs> bbses_;
};

TEST_F(WebLeagueTest, AMonthCloseAddsOneLineToTheHistoryAndASecondRunNone) {
  Night({.year = 2027, .month = 3, .day = 30, .hour = 23});
  // Two nights are needed, since a node gets the other nodes' players only from the hub's packet
  // of the night before.
  Night({.year = 2027, .month = 3, .day = 31, .hour = 23});
  // All month: every BBS's page has the whole league and no past winner yet.
  for (const Bbs& b : bbses_) {
    SCOPED_TRACE(b.name);
    EXPECT_EQ(History(b), "");
    json doc = Json(b);
    EXPECT_EQ(doc["month"], 3);
    EXPECT_EQ(doc["league"]["title"], "Test League");
    EXPECT_EQ(doc["league"]["hub_bbs"], "HUB BBS");
    EXPECT_EQ(doc["standings"].size(), 4u);
    // <AMY & "CO"> has the most points, 260, and comes first, with markup and quotes as plain
    // text.
    EXPECT_EQ(doc["standings"][0]["player"], "<AMY & \"CO\">");
    EXPECT_EQ(WithoutAddresses(doc["bbs_standings"]), json::parse(R"([
        {"rank": 1, "bbs": "ALPHA BBS", "players": 2, "points": 360, "best_player": "<AMY & \"CO\">",
         "best_points": 260},
        {"rank": 2, "bbs": "BETA BBS", "players": 1, "points": 200, "best_player": "BOB",
         "best_points": 200},
        {"rank": 3, "bbs": "HUB BBS", "players": 1, "points": 150, "best_player": "HAL",
         "best_points": 150}])"));
    EXPECT_TRUE(doc["history"].empty());
  }

  // The hub's closing run on the 1st.
  Night({.year = 2027, .month = 4, .day = 1, .hour = 0, .minute = 30});
  // One JSON object per line, its keys in alphabetical order, ended by a newline.
  const std::string line =
      R"({"bbs":"ALPHA BBS","month":3,"player":"<AMY & \"CO\">","points":260,"year":2027})"
      "\n";
  EXPECT_EQ(History(Hub()), line);
  EXPECT_NE(ReadFile(Hub().dir / "SCORLINK.LOG")
                .find(" Month Added to Winners History: "
                      "klune-winners.jsonl"),
            std::string::npos);
  json hub = Json(Hub());
  // The hub's page is now April's: no players, and the closed month in its history.
  EXPECT_EQ(hub["month"], 4);
  EXPECT_TRUE(hub["standings"].empty());
  EXPECT_EQ(hub["history"], json::parse(R"([{"year": 2027, "month": 3, "player": "<AMY & \"CO\">",
                                            "bbs": "ALPHA BBS", "points": 260}])"));
  // Its members are still listed, each without players yet.
  EXPECT_EQ(WithoutAddresses(hub["bbs_standings"]), json::parse(R"([
      {"rank": 1, "bbs": "HUB BBS", "players": 0, "points": 0, "best_player": null,
       "best_points": null},
      {"rank": 1, "bbs": "ALPHA BBS", "players": 0, "points": 0, "best_player": null,
       "best_points": null},
      {"rank": 1, "bbs": "BETA BBS", "players": 0, "points": 0, "best_player": null,
       "best_points": null}])"));
  json page = ParseHtmlWithPython(Hub().web / "klune-standings.html");
  // The players' empty text. With a past winner present there is no other "empty" paragraph for
  // the parser to keep instead.
  EXPECT_EQ(page["paras"]["empty"], "No scores yet this month");
  EXPECT_EQ(page["tables"]["history"][1],
            json({"March 2027", "<AMY & \"CO\">", "ALPHA BBS", "260"}));

  // A second night on the same day adds nothing anywhere; the nodes, which ran before the hub
  // closed the month, learn the winner from the hub's packet and add the same one line.
  for (int hour : {9, 22}) {
    // At 09:00 the nodes take in the hub's closing packet and add March's line. At 22:00 nothing
    // changes, and every history still holds that one line.
    Night({.year = 2027, .month = 4, .day = 1, .hour = hour});
    for (const Bbs& b : bbses_) {
      SCOPED_TRACE(b.name + " at " + std::to_string(hour));
      EXPECT_EQ(History(b), line);
      EXPECT_EQ(Json(b)["history"].size(), 1u);
    }
  }
  // On April 2 March is still the month before today, yet no second line is added anywhere.
  Night({.year = 2027, .month = 4, .day = 2, .hour = 23});
  for (const Bbs& b : bbses_) EXPECT_EQ(History(b), line) << b.name;
}

}  // namespace
}  // namespace scorlink
