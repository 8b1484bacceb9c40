// Three BBSes exchanging packets over several nights, as their nightly events and a mailer
// would: the hub and two nodes in three directories, the real binary, dates by libfaketime.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <tuple>

#include "scorlink/scorlink_test_util.h"
#include "scorlink/winner_line.h"

namespace scorlink {
namespace {

// One BBS of the exchange: the name its records and IBBSNode.HUB carry, its three-digit node
// number, which is its packet's extension, and its own directory.
struct Bbs {
  std::string name;
  std::string node;
  fs::path dir;
};

class ExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The hub must stay first: Hub() reads index 0, and Night treats every later entry as a node.
    bbses_ = {{"HUB BBS", "000", root_.path() / "hub"},
              {"ALPHA BBS", "001", root_.path() / "alpha"},
              {"BETA BBS", "002", root_.path() / "beta"}};
    for (const Bbs& b : bbses_) {
      fs::create_directory(b.dir);
      WriteFile(b.dir / "KLUNE.CFG", JoinLines(KluneConfigLines(b.node)));
    }
    // Each line is a three-digit node, a blank, then the BBS name, in CRLF lines.
    WriteFile(Hub().dir / "IBBSNode.HUB", "000 HUB BBS\r\n001 ALPHA BBS\r\n002 BETA BBS\r\n");
  }
  const Bbs& Hub() const { return bbses_[0]; }

  // What the game does at the end of a play: update the player's record in place, or append it.
  void Play(const Bbs& b, const std::string& player, double points, const std::string& date) {
    scoreboard::CreateScoreFileIfMissing(b.dir, "KLUNE.ISC");
    auto contents = scoreboard::ReadScoreFile(b.dir, "KLUNE.ISC");
    ASSERT_TRUE(contents.has_value());
    // Record i sits at position i + 2, so this default appends. Example: with three records, a new
    // player is written at 5, and a match at i = 0 is rewritten at 2.
    size_t index = contents->Records.size() + 2;
    for (size_t i = 0; i < contents->Records.size(); ++i) {
      const scoreboard::ScoreRecord& r = contents->Records[i];
      // Both fields are blank-padded, so they are trimmed before comparing.
      if (scoreboard::TrimTrailingBlanks(r.EntryName) == player &&
          scoreboard::TrimTrailingBlanks(r.EntryBbs) == b.name) {
        index = i + 2;
        break;
      }
    }
    scoreboard::WriteScoreRecordAt(b.dir, "KLUNE.ISC", index,
                                   scoreboard::EncodeRecord(Record(b.name, player, points, date)));
  }

  // One night: nodes run, the mailer carries their packets to the hub, the hub runs, the
  // mailer carries the hub's packet to both nodes.
  void Night(const std::string& when) {
    // Each node runs first, taking up the hub's packet from the night before, then its own packet
    // is moved (not copied) into the hub's directory.
    for (size_t i = 1; i < bbses_.size(); ++i) {
      ASSERT_EQ(RunScorlinkBinary(bbses_[i].dir, {"KLUNE", "KLUNE.CFG"}, when).exit_code, 0);
      std::string packet = "KLUNE0." + bbses_[i].node;
      fs::rename(bbses_[i].dir / packet, Hub().dir / packet);
    }
    // With HUB the run takes up every node's packet and writes KLUNE0.000, which then overwrites
    // the copy each node got the night before.
    ASSERT_EQ(RunScorlinkBinary(Hub().dir, {"KLUNE", "KLUNE.CFG", "HUB"}, when).exit_code, 0);
    for (size_t i = 1; i < bbses_.size(); ++i) {
      fs::copy_file(Hub().dir / "KLUNE0.000", bbses_[i].dir / "KLUNE0.000",
                    fs::copy_options::overwrite_existing);
    }
  }

  using Standing = std::tuple<std::string, std::string, double>;
  std::vector<Standing> Standings(const Bbs& b) {
    auto contents = scoreboard::ReadScoreFile(b.dir, "KLUNE.ISC");
    std::vector<Standing> out;
    if (!contents) return out;
    for (const auto& r : contents->Records) {
      out.emplace_back(scoreboard::TrimTrailingBlanks(r.EntryName),
                       scoreboard::TrimTrailingBlanks(r.EntryBbs), r.EntryScore);
    }
    // Sorted, so the comparison does not depend on the order of records in the file.
    std::sort(out.begin(), out.end());
    return out;
  }

  TempDir root_;
  std::vector<Bbs> bbses_;
};

TEST_F(ExchangeTest, StandingsConvergeAndTheMonthClosesWithTheBestPlayer) {
  Play(bbses_[1], "ANN", 100, "03-10");
  Play(bbses_[2], "BOB", 200, "03-10");
  Play(Hub(), "HAL", 150, "03-10");
  Night("2026-03-10 23:00:00");
  Play(bbses_[1], "AMY", 50, "03-11");
  Play(bbses_[2], "CY", 260, "03-11");
  Night("2026-03-11 23:00:00");
  // A third night is needed because nodes run before the hub: CY's score from the second night
  // reaches ALPHA only when ALPHA takes up the hub's packet on night three.
  Night("2026-03-12 23:00:00");

  std::vector<Standing> expected{{"AMY", "ALPHA BBS", 50},
                                 {"ANN", "ALPHA BBS", 100},
                                 {"BOB", "BETA BBS", 200},
                                 {"CY", "BETA BBS", 260},
                                 {"HAL", "HUB BBS", 150}};
  for (const Bbs& b : bbses_) {
    SCOPED_TRACE(b.name);
    EXPECT_EQ(Standings(b), expected);
  }
  auto hub_isc = scoreboard::ReadScoreFile(Hub().dir, "KLUNE.ISC");
  ASSERT_TRUE(hub_isc.has_value());
  // The hub sorts by points after importing, so its first record is the best score, CY with 260.
  EXPECT_EQ(scoreboard::TrimTrailingBlanks(hub_isc->Records.front().EntryName), "CY");

  // A run in the first minutes of April closes March at the hub.
  Night("2026-04-01 00:30:00");
  EXPECT_EQ(ReadFile(Hub().dir / "TOPIBBS.SCO"), "03," + scoreboard::FitText("CY", 25) + ", 260 ," +
                                                     scoreboard::FitText("BETA BBS", 35) +
                                                     ", 1 \r\n");
  // The close empties the tables, so at the hub ANN's new play is the only standing left
  // afterwards.
  Play(bbses_[1], "ANN", 10, "04-02");
  Night("2026-04-02 23:00:00");
  for (const Bbs& b : bbses_) {
    SCOPED_TRACE(b.name);
    auto isc = scoreboard::ReadScoreFile(b.dir, "KLUNE.ISC");
    ASSERT_TRUE(isc.has_value());
    // The nodes get March's winner from the header of the hub's packet.
    EXPECT_EQ(isc->Header.WinnerMonth, "03");
    EXPECT_EQ(scoreboard::TrimTrailingBlanks(isc->Header.WinnerName), "CY");
    EXPECT_EQ(isc->Header.WinnerScore, 260);
    EXPECT_EQ(scoreboard::TrimTrailingBlanks(isc->Header.WinnerBbs), "BETA BBS");
  }
  EXPECT_EQ(Standings(Hub()), (std::vector<Standing>{{"ANN", "ALPHA BBS", 10}}));
  EXPECT_EQ(ParseWinnerLine(SplitLines(ReadFile(Hub().dir / "TOPIBBS.SCO"))[0]).ProcessedFlag, 0);
}

}  // namespace
}  // namespace scorlink
