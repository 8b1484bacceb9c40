#ifndef KLUNE_DICE_H_
#define KLUNE_DICE_H_

// The rules of one roll of three eight-sided dice, as pure functions on the turn's state.
// Faces 1-6 show pips worth their value, 7 is the KLUNE face, 8 the jackpot face (both worth 0).
// The first matching test decides a roll:
//   1 three KLUNES   all three dice show 7
//   2 two KLUNES     exactly two show 7
//   3 one KLUNE      one shows 7
//   4 jackpot        all three show 8
//   5 ordinary       anything else (three equal pip faces triple the points)

#include <array>
#include <cstdint>

namespace klune {

inline constexpr int kKluneFace = 7;
inline constexpr int kJackpotFace = 8;

using Faces = std::array<int, 3>;  // left, middle, right; 0 = not rolled yet

enum class Outcome { kThreeKlunes, kTwoKlunes, kOneKlune, kJackpot, kOrdinary };

// The state of the turn in progress.
struct TurnState {
  int TurnCounter = 0;       // turn in progress today
  double CurrentPoints = 0;  // points of the turn in progress
  double HiScorePoints = 0;  // points banked this month
};

// What a roll asks of the rest of the game once TurnState has been changed.
struct RollResult {
  Outcome outcome = Outcome::kOrdinary;
  double jackpot_add = 0;        // points added to the shared jackpot (KLUNE outcomes)
  bool collect_jackpot = false;  // jackpot outcome: CurrentPoints becomes the collected value
  double roll_points = 0;        // ordinary roll: points won
  bool tripled = false;          // ordinary roll of three equal faces
  bool store_hi_score = false;   // three KLUNES: the zeroed hi-score goes to the player file
};

// The face a value r in [0, 1) of the random generator gives: floor(r x 8) + 1, kept in 1..8.
int DieFace(double r);

// A face's points: its value for 1-6, else 0.
int DiePoints(int face);

Outcome ClassifyRoll(const Faces& faces);

// Applies the roll's effects on the turn state and says what remains to be done with the
// jackpot. The jackpot outcome leaves CurrentPoints for the caller to set to the collected value.
RollResult ScoreFaces(const Faces& faces, TurnState& state);

// The Save command: the turn ends and its points are banked.
void BankTurn(TurnState& state);


}  // namespace klune

#endif  // KLUNE_DICE_H_
