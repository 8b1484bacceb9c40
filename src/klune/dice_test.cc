/*
 * Checks DieFace at the edges of its eight slices and outside [0, 1), every outcome of ScoreFaces
 * from one starting turn state, and that BankTurn banks the points and uses up a turn.
 */
#include "klune/dice.h"

#include <gtest/gtest.h>

namespace klune {
namespace {

TEST(DieFaceTest, EightEqualSlices) {
  EXPECT_EQ(DieFace(0.0), 1);
  EXPECT_EQ(DieFace(0.1249), 1);
  // 0.125 is exactly 1/8, the first value that gives face 2.
  EXPECT_EQ(DieFace(0.125), 2);
  EXPECT_EQ(DieFace(0.75), 7);
  EXPECT_EQ(DieFace(0.875), 8);
  EXPECT_EQ(DieFace(0.99999999), 8);
  EXPECT_EQ(DieFace(1.0), 8);  // never outside 1..8, whatever a generator deals
  EXPECT_EQ(DieFace(-0.5), 1);
  // The middle of each slice: for face 3, 2.5 / 8 = 0.3125 gives floor(2.5) + 1 = 3.
  for (int face = 1; face <= 8; ++face) EXPECT_EQ(DieFace((face - 0.5) / 8), face);
}

TEST(DiceTest, OutcomeTable) {
  // Start of every case: turn 4, 20 current points, 100 hi-score points.
  struct Case {
    Faces faces;
    Outcome outcome;
    int turn;
    double current;
    double hi;
    double jackpot_add;
    bool collect;
    double roll_points;
    bool tripled;
  } cases[] = {
      {{7, 7, 7}, Outcome::kThreeKlunes, 5, 0, 0, 120, false, 0, false},
      {{3, 7, 7}, Outcome::kTwoKlunes, 5, 0, 100, 23, false, 0, false},
      {{7, 3, 7}, Outcome::kTwoKlunes, 5, 0, 100, 23, false, 0, false},
      {{7, 7, 3}, Outcome::kTwoKlunes, 5, 0, 100, 23, false, 0, false},
      {{8, 7, 7}, Outcome::kTwoKlunes, 5, 0, 100, 20, false, 0, false},
      {{7, 8, 8}, Outcome::kOneKlune, 5, 20, 100, 0, false, 0, false},
      {{5, 7, 6}, Outcome::kOneKlune, 5, 20, 100, 11, false, 0, false},
      {{8, 8, 8}, Outcome::kJackpot, 4, 20, 100, 0, true, 0, false},
      {{8, 8, 3}, Outcome::kOrdinary, 4, 23, 100, 0, false, 3, false},
      {{6, 6, 6}, Outcome::kOrdinary, 4, 74, 100, 0, false, 54, true},
      {{1, 1, 1}, Outcome::kOrdinary, 4, 29, 100, 0, false, 9, true},
      {{2, 2, 8}, Outcome::kOrdinary, 4, 24, 100, 0, false, 4, false},
      {{1, 2, 3}, Outcome::kOrdinary, 4, 26, 100, 0, false, 6, false},
  };
  for (const Case& c : cases) {
    // Names a failing case by its faces run together, such as 377.
    SCOPED_TRACE(testing::Message() << c.faces[0] << c.faces[1] << c.faces[2]);
    // Each case gets a fresh state, so no case sees another's changes; for example 6, 6, 6 triples
    // 18 pips to 54, which gives 20 + 54 = 74 current points.
    TurnState state{4, 20, 100};
    RollResult r = ScoreFaces(c.faces, state);
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(state.TurnCounter, c.turn);
    EXPECT_EQ(state.CurrentPoints, c.current);
    EXPECT_EQ(state.HiScorePoints, c.hi);
    EXPECT_EQ(r.jackpot_add, c.jackpot_add);
    EXPECT_EQ(r.collect_jackpot, c.collect);
    EXPECT_EQ(r.roll_points, c.roll_points);
    EXPECT_EQ(r.tripled, c.tripled);
    // Only three KLUNES asks for the hi-score to be stored.
    EXPECT_EQ(r.store_hi_score, c.outcome == Outcome::kThreeKlunes);
  }
}

TEST(DiceTest, SaveBanksTheTurn) {
  TurnState state{2, 35, 100};
  BankTurn(state);
  EXPECT_EQ(state.TurnCounter, 3);
  EXPECT_EQ(state.CurrentPoints, 0);
  // The 35 current points are added to the 100 already banked.
  EXPECT_EQ(state.HiScorePoints, 135);
  BankTurn(state);  // nothing to bank still uses up the turn
  EXPECT_EQ(state.TurnCounter, 4);
  EXPECT_EQ(state.HiScorePoints, 135);
}


}  // namespace
}  // namespace klune
