// The same caller playing on two nodes at once: two game sessions on two doors in one process,
// sharing one folder, their saves interleaved in the orders of a table. Every save must keep
// what the other node banked, and the day's turns must count across both.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "klune/game.h"
#include "klune/game_session.h"
#include "klune/player_file.h"
#include "testing/scoped_test_dir.h"
#include "testing/test_door.h"
#include "testing/virtual_terminal.h"

namespace klune {
namespace {

using testing_support::ChosenRandom;
using testing_support::ScopedTestDir;
using testing_support::TestDoor;

struct Node {
  TestDoor t;
  ChosenRandom random;
  std::unique_ptr<GameSession> session;
  bool playing = false;
  double banked = 0;  // what this session banked
};

// The record of the caller, as stored.
PlayerRecord Stored() {
  for (const PlayerRecord& r : PlayerFile().ReadAll()) {
    if (SamePlayerName(r.PlayerName, "JOHN DOE")) return r;
  }
  ADD_FAILURE() << "no record of the caller";
  return PlayerRecord{};
}

bool ShowedMaximumTurns(Node& node) {
  return node.t.line.sent().find("You have  played the  maximum number  of TURNS") !=
         std::string::npos;
}

TEST(TwoNodesTest, BanksAddUpAndTheDaysTurnsCountAcrossNodes) {
  // Orders, one word each: node letter, then "+" enters the game, "$n" banks n points (the
  // Save command), "k" ends the turn by a KLUNE, "q" quits. An order for a node no longer
  // playing is what its caller can no longer give, and is skipped.
  struct Row {
    int turns_per_day;
    const char* orders;
  } rows[] = {
      {3, "A+ B+ A$10 B$20 A$30 B$40 A$50"},
      {3, "A+ A$10 B+ B$20 Aq B$30 B$40"},
      {3, "A+ B+ Ak B$25 A$5 Bk A$7"},
      {3, "A+ A$10 A$20 B+ A$30 B$1"},
      {3, "B+ A+ B$100 Bq A$1 A$2 A$3"},
      {5, "A+ B+ A$1 A$2 Bk B$4 Ak A$8 B$16 A$32 B$64"},
      {5, "A+ A$1 A$2 A$4 B+ B$8 A$16 B$32 A$64"},
      {2, "A+ B+ Ak Bk"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.orders);
    ScopedTestDir dir;
    std::vector<std::string> lines = DefaultGameLines();
    lines[1] = std::to_string(row.turns_per_day);
    lines[2] = "0";  // no carry-over: the allowance is the day's turns
    std::vector<std::unique_ptr<Node>> nodes;
    for (int i = 0; i < 2; ++i) {
      auto node = std::make_unique<Node>();
      node->t.info().SecurityLevel = 50;
      node->t.info().UseRecordLocking = 1;
      node->t.info().NodeNumber = i + 1;
      node->session = std::make_unique<GameSession>(node->t.door, node->random, GameHooks{});
      node->session->LoadSettings(lines);
      nodes.push_back(std::move(node));
    }

    int turns_started = 0;  // turns either node was let play
    bool limit_reached = false;
    double last_banked_total = 0;
    std::istringstream orders(row.orders);
    for (std::string order; orders >> order;) {
      SCOPED_TRACE(order);
      Node& node = *nodes[order[0] == 'A' ? 0 : 1];
      GameSession& s = *node.session;
      char what = order[1];
      if (what == '+') {
        node.playing = s.FindPlayer();
        if (node.playing) {
          s.turn().TurnCounter = Stored().TurnsToday;  // as the game does after admission
          s.jackpot().Open();
          ++turns_started;
        } else {
          limit_reached = true;
        }
      } else if (!node.playing) {
        continue;
      } else if (what == '$') {
        double points = std::stod(order.substr(2));
        s.turn().CurrentPoints = points;
        node.banked += points;
        node.playing = s.BankPoints();
      } else if (what == 'k') {
        node.random.Deal({ChosenRandom::Face(7), ChosenRandom::Face(1), ChosenRandom::Face(1)});
        s.RollDice();
        s.ScoreRoll();
        node.t.line.Type("Z", 100);  // a key that does nothing, for the next pass's prompt
        node.playing = s.CommandPass();
      } else if (what == 'q') {
        s.turn().CurrentPoints = 0;
        (void)s.SaveTurnCount();
        node.playing = false;
        continue;
      }
      if (what != '+') {
        if (node.playing) {
          ++turns_started;  // the turn ended; the next one is played
        } else {
          limit_reached = true;
          EXPECT_TRUE(ShowedMaximumTurns(node));
        }
      }
      PlayerRecord stored = Stored();
      EXPECT_GE(stored.HiScore, last_banked_total) << "banked points lost";
      last_banked_total = stored.HiScore;
      EXPECT_LE(turns_started, row.turns_per_day);
    }
    EXPECT_EQ(Stored().HiScore, nodes[0]->banked + nodes[1]->banked);
    if (limit_reached) {
      EXPECT_EQ(turns_started, row.turns_per_day) << "a turn of the day lost";
    }
  }
}

TEST(TwoNodesTest, ThreeKlunesLoseWhatThisSessionHadNotWhatTheOtherBankedSince) {
  ScopedTestDir dir;
  std::vector<std::string> lines = DefaultGameLines();
  lines[2] = "0";
  std::vector<std::unique_ptr<Node>> nodes;
  for (int i = 0; i < 2; ++i) {
    auto node = std::make_unique<Node>();
    node->t.info().SecurityLevel = 50;
    node->t.info().UseRecordLocking = 1;
    node->session = std::make_unique<GameSession>(node->t.door, node->random, GameHooks{});
    node->session->LoadSettings(lines);
    ASSERT_TRUE(node->session->FindPlayer());
    node->session->turn().TurnCounter = Stored().TurnsToday;
    node->session->jackpot().Open();
    nodes.push_back(std::move(node));
  }
  GameSession& a = *nodes[0]->session;
  GameSession& b = *nodes[1]->session;
  a.turn().CurrentPoints = 100;
  ASSERT_TRUE(a.BankPoints());
  EXPECT_EQ(Stored().HiScore, 100);
  b.turn().CurrentPoints = 40;
  ASSERT_TRUE(b.BankPoints());
  EXPECT_EQ(Stored().HiScore, 140);
  EXPECT_EQ(b.turn().HiScorePoints, 140);  // B goes on from what is stored
  // and its panel says so: turn 4 of the day (A has had 1 and 3, B 2), 140 points banked.
  testing_support::VirtualTerminal b_screen;
  b_screen.Feed(nodes[1]->t.line.sent());
  EXPECT_EQ(b_screen.RowText(6).substr(71, 3), "  4") << b_screen.Dump();
  EXPECT_EQ(b_screen.RowText(10).substr(71, 7), "    140") << b_screen.Dump();
  // A's three KLUNES: A loses the 100 it knew of, and they go to the jackpot; B's 40 banked
  // since stay.
  double jackpot_before = a.jackpot().Read();
  nodes[0]->random.Deal({ChosenRandom::Face(7), ChosenRandom::Face(7), ChosenRandom::Face(7)});
  a.RollDice();
  a.ScoreRoll();
  EXPECT_EQ(Stored().HiScore, 40);
  EXPECT_EQ(a.turn().HiScorePoints, 40);
  EXPECT_EQ(a.jackpot().Read(), jackpot_before + 100);
}

}  // namespace
}  // namespace klune
