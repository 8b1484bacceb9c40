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
#include "scorlink/scorlink_test_support.h"
#include "testing/fakes.h"

namespace scorlink {
namespace {

using namespace scorlink::testing;  // NOLINT
using nlohmann::json;

StandingsEntry Entry(const std::string& bbs, const std::string& name, double points,
                     const std::string& date) {
  return EntryFromRecord(Record(bbs, name, points, date));
}

// Names as they arrive in packets, each with what a reader of the page must see.
struct HostileName {
  std::string pc;
  std::string shown;
};
const std::vector<HostileName>& HostileNames() {
  static const std::vector<HostileName> names = {
      {"<script>alert(1)</script>", "<script>alert(1)</script>"},
      {"O'BRIEN \"ACE\" & CO", "O'BRIEN \"ACE\" & CO"},
      {"ESC\x1B[31mRED\x07", "ESC\xEF\xBF\xBD[31mRED\xEF\xBF\xBD"},
      {std::string("NUL\0IN", 6), "NUL\xEF\xBF\xBDIN"},
      {"J\x81RGEN M\x9A" "LLER \xE1", "J\xC3\xBCRGEN M\xC3\x9CLLER \xC3\x9F"},
      {"</td></tr><tr><td>FAKE", "</td></tr><tr><td>FAKE"},
  };
  return names;
}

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
  for (const HostileName& c : HostileNames()) {
    SCOPED_TRACE(c.pc);
    EXPECT_EQ(WebText(c.pc), c.shown);
  }
}

WebStandings HostileStandings() {
  std::vector<StandingsEntry> entries;
  double points = 100;
  for (const HostileName& name : HostileNames()) {
    entries.push_back(Entry("BBS " + name.pc, name.pc, points, "03-04"));
    points += 10;
  }
  entries.push_back(Entry("TIE BBS", "SAME POINTS", 150, "03-05"));  // ties with the 6th
  WinnerValues winner;
  winner.Month = "02";
  winner.Name = "<b>WIN\x01NER</b>";
  winner.Points = 4321;
  winner.Bbs = "\x8E" "BBS";  // Ä
  return BuildWebStandings("KLUNE", {.year = 2027, .month = 3, .day = 5, .hour = 3}, winner,
                           entries);
}

TEST(StandingsWebTest, JsonParsesBackWithTheNamesAsShown) {
  json doc = json::parse(StandingsJson(HostileStandings()));
  EXPECT_EQ(doc["door"], "KLUNE");
  EXPECT_EQ(doc["updated"], "2027-03-05 03:00");
  EXPECT_EQ(doc["prior_winner"]["month"], "02");
  EXPECT_EQ(doc["prior_winner"]["player"], "<b>WIN\xEF\xBF\xBDNER</b>");
  EXPECT_EQ(doc["prior_winner"]["bbs"], "\xC3\x84" "BBS");
  EXPECT_EQ(doc["prior_winner"]["points"], 4321);
  const json& rows = doc["standings"];
  ASSERT_EQ(rows.size(), HostileNames().size() + 1);
  // Highest first; the tie at 150 keeps the table's order and shares rank 1.
  EXPECT_EQ(rows[0]["player"], HostileNames()[5].shown);
  EXPECT_EQ(rows[0]["rank"], 1);
  EXPECT_EQ(rows[1]["player"], "SAME POINTS");
  EXPECT_EQ(rows[1]["rank"], 1);
  EXPECT_EQ(rows[2]["rank"], 3);
  for (size_t i = 0; i < HostileNames().size(); ++i) {
    const HostileName& name = HostileNames()[HostileNames().size() - 1 - i];
    const json& row = rows[i == 0 ? 0 : i + 1];
    SCOPED_TRACE(name.shown);
    EXPECT_EQ(row["player"], name.shown);
    EXPECT_EQ(row["bbs"], "BBS " + name.shown);
    EXPECT_EQ(row["points"], 100 + 10 * static_cast<int>(HostileNames().size() - 1 - i));
    EXPECT_EQ(row["date"], "03-04");
    for (char c : row["player"].get<std::string>()) {
      EXPECT_GE(static_cast<unsigned char>(c), 0x20u);
    }
  }
}

TEST(StandingsWebTest, JsonWithoutAPriorWinner) {
  WinnerValues none;
  json doc = json::parse(StandingsJson(BuildWebStandings("KLUNE", {}, none, {})));
  EXPECT_TRUE(doc["prior_winner"].is_null());
  EXPECT_TRUE(doc["standings"].is_array());
  EXPECT_TRUE(doc["standings"].empty());
}

// Parses `page` with Python's html.parser: every start tag, and the text of each table row's
// cells, as JSON.
json ParseHtmlWithPython(const fs::path& page) {
  const std::string script =
      "import html.parser, json, sys\n"
      "class P(html.parser.HTMLParser):\n"
      "    def __init__(self):\n"
      "        super().__init__(convert_charrefs=True)\n"
      "        self.tags=[]; self.rows=[]; self.cell=None; self.winner=None; self.inwin=False\n"
      "    def handle_starttag(self, tag, attrs):\n"
      "        self.tags.append(tag)\n"
      "        if tag=='tr': self.rows.append([])\n"
      "        if tag in ('td','th'): self.cell=''\n"
      "        if tag=='p' and ('class','winner') in attrs: self.inwin=True; self.winner=''\n"
      "    def handle_endtag(self, tag):\n"
      "        if tag in ('td','th'): self.rows[-1].append(self.cell); self.cell=None\n"
      "        if tag=='p': self.inwin=False\n"
      "    def handle_data(self, data):\n"
      "        if self.cell is not None: self.cell+=data\n"
      "        if self.inwin: self.winner+=data\n"
      "p=P(); p.feed(open(sys.argv[1], encoding='utf-8').read()); p.close()\n"
      "print(json.dumps({'tags':p.tags,'rows':p.rows,'winner':p.winner}))\n";
  fs::path script_path = page.parent_path() / "parse.py";
  WriteFile(script_path, script);
  std::string command = "python3 '" + script_path.string() + "' '" + page.string() + "'";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return json();
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  int status = ::pclose(pipe);
  EXPECT_EQ(status, 0) << out;
  return json::parse(out, nullptr, false);
}

TEST(StandingsWebTest, HtmlParsedByPythonShowsTheNamesAsTextOnly) {
  TempDir dir;
  WebStandings web = HostileStandings();
  WriteFile(dir.path() / "page.html", StandingsHtml(web));
  json parsed = ParseHtmlWithPython(dir.path() / "page.html");
  ASSERT_TRUE(parsed.is_object());
  const std::set<std::string> allowed = {"html", "head", "meta",  "title", "style", "body", "h1",
                                         "p",    "b",    "table", "thead", "tbody", "tr",   "th",
                                         "td"};
  for (const json& tag : parsed["tags"]) {
    EXPECT_TRUE(allowed.count(tag.get<std::string>())) << "unexpected tag " << tag;
  }
  const json& rows = parsed["rows"];
  ASSERT_EQ(rows.size(), web.Rows.size() + 1);  // the head row, then one per entry
  EXPECT_EQ(rows[0], json({"Rank", "Player", "BBS", "Points", "Date"}));
  for (size_t i = 0; i < web.Rows.size(); ++i) {
    const WebRow& row = web.Rows[i];
    SCOPED_TRACE(row.Player);
    EXPECT_EQ(rows[i + 1], json({std::to_string(row.Rank), row.Player, row.Bbs,
                                 std::to_string(static_cast<long long>(row.Points)), row.Date}));
  }
  EXPECT_EQ(parsed["winner"],
            "Prior winner (month 02): <b>WIN\xEF\xBF\xBDNER</b>, \xC3\x84" "BBS, 4321 points");
}

// A whole run in-process at a node with SCORLINK_WEB's folder given.
RunOutcome RunNode(const fs::path& door_dir, const fs::path& web_dir, std::string& screen_text) {
  testing_support::FakeClock clock({.year = 2027, .month = 3, .day = 5, .hour = 2, .minute = 30});
  std::ostringstream screen;
  RunOptions options;
  options.Dir = door_dir;
  options.CommandTail = "KLUNE KLUNE.CFG";
  options.Clock = &clock;
  options.ScreenOut = &screen;
  options.WebDir = web_dir;
  RunOutcome outcome = RunScorlink(options);
  screen_text = screen.str();
  return outcome;
}

void PrepareNode(const fs::path& dir) {
  WriteFile(dir / "KLUNE.CFG", JoinCrLf(KluneConfigLines("101")));
  WriteFile(dir / "KLUNE.ISC",
            ScoreBytes(scoreboard::NewScoreHeader(),
                       {Record("SOME BBS", "ALICE", 300, "03-04"),
                        Record("SOME BBS", "B\x81" "RBEL <i>", 700, "03-04")}));
}

// A node's door folder with its configuration and score file, beside a web folder.
struct WebNode {
  TempDir root;
  fs::path door = root.path() / "door";
  fs::path web = root.path() / "web";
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
  ASSERT_EQ(doc["standings"].size(), isc->Records.size());
  for (const scoreboard::ScoreRecord& r : isc->Records) {
    bool found = false;
    for (const json& row : doc["standings"]) {
      if (row["player"] == WebText(r.EntryName) && row["points"] == r.EntryScore) found = true;
    }
    EXPECT_TRUE(found) << r.EntryName;
  }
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

TEST(StandingsWebTest, MissingFolderIsLoggedAndTheRunStillCompletes) {
  WebNode node(/*make_web=*/false);
  const fs::path& root_dir = node.root.path();
  const fs::path& door = node.door;
  std::string screen;
  ASSERT_EQ(RunNode(door, root_dir / "no-such-folder", screen), RunOutcome::kCompleted);
  std::string log = ReadFile(door / "SCORLINK.LOG");
  EXPECT_NE(log.find(" Web Standings Folder Not Found: "), std::string::npos) << log;
  EXPECT_NE(log.find(" Inter-BBS Import/Export Completed Successfully "), std::string::npos);
  EXPECT_TRUE(fs::exists(door / "KLUNE0.101"));
  auto isc = scoreboard::ReadScoreFile(door, "KLUNE.ISC");
  ASSERT_TRUE(isc.has_value());
  EXPECT_EQ(isc->Records.size(), 2u);
  EXPECT_FALSE(fs::exists(root_dir / "no-such-folder"));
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
  fs::create_symlink(root_dir / "planted.target",
                     web / (".klune-standings.html." + std::to_string(getpid()) + ".tmp"));
  std::string screen;
  ASSERT_EQ(RunNode(door, web, screen), RunOutcome::kCompleted);
  EXPECT_EQ(ReadFile(root_dir / "json.target"), precious);
  EXPECT_EQ(ReadFile(root_dir / "planted.target"), precious);
  EXPECT_FALSE(fs::is_symlink(web / "klune-standings.json"));
  EXPECT_NO_THROW(json::parse(ReadFile(web / "klune-standings.json")));
  EXPECT_NE(ReadFile(web / "klune-standings.html").find("<html"), std::string::npos);
}

}  // namespace
}  // namespace scorlink
