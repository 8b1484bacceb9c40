/*
 * Turns random values into die faces and applies one roll of three dice to the turn in progress.
 * ScoreFaces classifies the faces with ClassifyRoll, adds up their pips, changes TurnState in
 * place and returns a RollResult telling the caller what to do with the shared jackpot; BankTurn
 * ends a turn by banking its points.
 */
#include "klune/dice.h"

#include <cmath>

namespace klune {

int DieFace(double r) {
  // The negated test sends every negative value to face 1.
  if (!(r >= 0.0)) return 1;  // also NaN
  double face = std::floor(r * 8.0) + 1.0;
  // r = 0.5 gives floor(4) + 1 = 5; r = 1.0 or more gives 9 or beyond and is held at 8.
  return face > 8.0 ? 8 : static_cast<int>(face);
}

int DiePoints(int face) { return face >= 1 && face <= 6 ? face : 0; }

Outcome ClassifyRoll(const Faces& faces) {
  int klunes = 0;
  int jackpots = 0;
  for (int f : faces) {
    if (f == kKluneFace) ++klunes;
    if (f == kJackpotFace) ++jackpots;
  }
  if (klunes == 3) return Outcome::kThreeKlunes;
  if (klunes == 2) return Outcome::kTwoKlunes;
  if (klunes == 1) return Outcome::kOneKlune;
  if (jackpots == 3) return Outcome::kJackpot;
  return Outcome::kOrdinary;
}

RollResult ScoreFaces(const Faces& faces, TurnState& state) {
  RollResult result;
  result.outcome = ClassifyRoll(faces);
  // Faces 7 and 8 add nothing, so 5, 7, 6 gives 11 pips.
  double pips = DiePoints(faces[0]) + DiePoints(faces[1]) + DiePoints(faces[2]);
  switch (result.outcome) {
    case Outcome::kThreeKlunes:
      ++state.TurnCounter;
      result.jackpot_add = state.CurrentPoints + state.HiScorePoints;
      state.CurrentPoints = 0;
      state.HiScorePoints = 0;
      result.store_hi_score = true;
      break;
    case Outcome::kTwoKlunes:
      ++state.TurnCounter;
      result.jackpot_add = state.CurrentPoints + pips;
      state.CurrentPoints = 0;
      break;
    case Outcome::kOneKlune:
      ++state.TurnCounter;
      result.jackpot_add = pips;
      break;
    case Outcome::kJackpot:
      result.collect_jackpot = true;
      break;
    case Outcome::kOrdinary:
      result.tripled = faces[0] == faces[1] && faces[1] == faces[2];
      result.roll_points = result.tripled ? 3 * pips : pips;
      state.CurrentPoints += result.roll_points;
      break;
  }
  return result;
}

void BankTurn(TurnState& state) {
  ++state.TurnCounter;
  state.HiScorePoints += state.CurrentPoints;
  state.CurrentPoints = 0;
}

}  // namespace klune
