// Two real klune programs for the same caller on two nodes of one BBS, sharing the door's
// folder and so KLUNE.USR. The caller rolls and saves on one node, then the other, in the
// orders of a table. After every order the stored banked total must not have gone down, and
// in the end it must be the sum of what each node banked; the day's turns played on both
// nodes together never pass the allowance.
//
// The doors' dice are their own; what a save banks is read from the caller's screen (the
// "Current Points" panel) just before it. Each order waits for the door to come back to its
// command prompt (or to the maximum-turns screen) before the files are looked at.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dropfiles/conversions.h"
#include "klune/bbs_node_test_util.h"
#include "klune/player_record.h"
#include "testing/virtual_terminal.h"

namespace {

using klune::DoorSysLines;
using klune::Sample;
using testing_support::JoinLines;
using testing_support::PtyProcess;
using testing_support::TempDir;

constexpr int kTurnsPerDay = 3;
// The game puts the cursor here whenever it waits for a command.
const std::string kPrompt = "\x1b[16;79f";
const std::string kMaximumTurns = "maximum number  of TURNS";

size_t CountOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The door's folder with KLUNE1.CFG and KLUNE2.CFG, one per node; node1/ and node2/ hold the
// DOOR.SYS each node's BBS wrote for the same caller.
class SharedDoorFolder {
 public:
  SharedDoorFolder() {
    const std::vector<std::string> sample =
        dropfiles::SplitLinesUnpadded(Sample("KLUNE.CFG"), 1000, false);
    for (int node = 1; node <= 2; ++node) {
      const std::string folder = "node" + std::to_string(node);
      dir_.Write(folder + "/door.sys", JoinLines(DoorSysLines(45)));
      std::vector<std::string> lines = sample;
      lines[0] = dropfiles::UpperCase((dir_.path() / folder / "door.sys").string());
      lines[5] = std::to_string(kTurnsPerDay);  // turns per day
      lines[6] = "0";                           // no carry-over
      dir_.Write("KLUNE" + std::to_string(node) + ".CFG", JoinLines(lines));
    }
  }
  std::unique_ptr<PtyProcess> Start(int node) {
    // The caller below answers one position request, so the character set is set, not asked.
    std::vector<std::string> env = testing_support::FakeTimeEnv("2026-03-02 12:00:05");
    env.push_back("KLUNE_CHARSET=cp437");
    auto door = std::make_unique<PtyProcess>(PtyProcess::Options{
        klune::kKlune, {"KLUNE" + std::to_string(node) + ".CFG", "/FD"}, dir_.path(), env, true});
    door->Pump(5000, "\x1b[6n");  // the caller's terminal answers the ANSI question
    door->TypeAsCaller("\x1b[1;1R");
    return door;
  }
  // The caller's record as stored now.
  klune::PlayerRecord Stored() const {
    std::string bytes = dir_.Read("KLUNE.USR");
    for (size_t at = 0; at + klune::kPlayerRecordSize <= bytes.size();
         at += klune::kPlayerRecordSize) {
      klune::PlayerRecord r =
          klune::DecodePlayerRecord(std::string_view(bytes).substr(at, klune::kPlayerRecordSize));
      if (klune::SamePlayerName(r.PlayerName, "JOHN Q PUBLIC")) return r;
    }
    return klune::PlayerRecord{};
  }

 private:
  TempDir dir_;
};

struct Node {
  std::unique_ptr<PtyProcess> door;
  bool playing = false;
  double banked = 0;
  size_t prompts = 0;  // command prompts seen so far
};

// Waits until the door shows its next command prompt or the maximum-turns screen. True when
// it is at the prompt again.
bool NextPrompt(Node& node) {
  for (int i = 0; i < 100; ++i) {  // 20 seconds at most
    const std::string& out = node.door->caller_output();
    if (CountOf(out, kMaximumTurns) > 0) return false;
    size_t prompts = CountOf(out, kPrompt);
    if (prompts > node.prompts) {
      node.prompts = prompts;
      return true;
    }
    node.door->Pump(200);
  }
  ADD_FAILURE() << "the door did not come back to its prompt";
  return false;
}

double CurrentPoints(Node& node) {
  testing_support::VirtualTerminal vt;
  vt.Feed(node.door->caller_output());
  return dropfiles::ValueOf(vt.RowText(8).substr(71, 7));
}

bool PlayOrder(const char* order);

TEST(TwoDoorsForOneCaller, SavesOnBothNodesAddUpAndTheDaysTurnsAreShared) {
  // Each letter: that node's caller rolls once and, when the turn goes on, saves.
  const char* const orders[] = {"ABABAB", "AABBAB", "BAAB"};
  for (const char* order : orders) {
    SCOPED_TRACE(order);
    // The dice come from the system's entropy. Three KLUNEs take away points in a way the
    // caller's screen does not show, so an order whose dice gave them is played again.
    bool three_klunes = true;
    for (int attempt = 0; attempt < 8 && three_klunes; ++attempt) {
      three_klunes = PlayOrder(order);
      ASSERT_FALSE(HasFailure());
    }
    EXPECT_FALSE(three_klunes) << "three KLUNEs in eight plays of one order";
  }
}

// Plays one order list; true when the dice gave three KLUNEs (the order proves nothing then).
bool PlayOrder(const char* order) {
  {
    SharedDoorFolder folder;
    Node nodes[2];
    int turns_started = 0;  // turns either node was let play
    for (int i = 0; i < 2; ++i) {
      Node& node = nodes[i];
      node.door = folder.Start(i + 1);
      node.door->Pump(5000, "Instructions");
      node.door->TypeAsCaller("n");
      node.playing = NextPrompt(node);
      if (node.playing) ++turns_started;
    }
    double stored_before = 0;
    for (const char* o = order; *o != '\0'; ++o) {
      Node& node = nodes[*o == 'A' ? 0 : 1];
      if (!node.playing) continue;
      size_t klunes = CountOf(node.door->caller_output(), "Encountered - Lose 1 Turn");
      node.door->TypeAsCaller("\r");
      node.playing = NextPrompt(node);
      bool turn_ended = CountOf(node.door->caller_output(), "Encountered - Lose 1 Turn") > klunes;
      if (CountOf(node.door->caller_output(), "3 KLUNES") > 0) {
        return true;  // the doors are ended as `nodes` goes

      }
      if (node.playing && !turn_ended) {
        double points = CurrentPoints(node);
        node.door->TypeAsCaller("S");
        node.banked += points;
        node.playing = NextPrompt(node);
        turn_ended = true;
      }
      if (turn_ended && node.playing) ++turns_started;
      double stored = folder.Stored().HiScore;
      EXPECT_GE(stored, stored_before) << "banked points lost at order " << (o - order);
      stored_before = stored;
      EXPECT_LE(turns_started, kTurnsPerDay);
    }
    for (Node& node : nodes) {
      if (node.playing) node.door->TypeAsCaller("q");
      EXPECT_EQ(node.door->AnswerPausesUntilExit(15000), 0);
    }
    EXPECT_EQ(folder.Stored().HiScore, nodes[0].banked + nodes[1].banked);
    EXPECT_EQ(turns_started, kTurnsPerDay);  // every order list uses up the day
  }
  return false;
}

}  // namespace
