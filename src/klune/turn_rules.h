#ifndef KLUNE_TURN_RULES_H_
#define KLUNE_TURN_RULES_H_

// The daily turn limit and the month's score table, as pure functions on player records.

#include <string>
#include <string_view>
#include <vector>

#include "klune/player_record.h"

namespace klune {

// The turns a player may use today and the text the screens show for it.
struct TurnAllowance {
  int Turns = 1;
  std::string Text = "1";
};

// Without carry-over the allowance is the day's turns. With it, a player may use the turns of
// earlier days of the month not taken yet: TurnsPerDay x day - MonthPlays + 1, capped at
// TurnsPerDay x (CarryOverDays + 1). `month_plays` is the record's value before this entry.
TurnAllowance ComputeTurnAllowance(int turns_per_day, const std::string& turns_text,
                                   int carry_over_days, int day_of_month, int month_plays);

// What an entry into the game does with the player's existing record.
enum class Admission {
  kNextTurnToday,  // played earlier today and has turns left: the next turn number
  kNoTurnsLeft,    // played today and used the allowance: the maximum-turns screen
  kFirstToday,     // first entry of the day: turn 1
};
Admission DecideAdmission(const PlayerRecord& record, std::string_view today_short, int allowance);
// The record after an admitted entry (kNextTurnToday or kFirstToday).
void ApplyAdmission(PlayerRecord& record, Admission admission, std::string_view today_short);

// A new player's record: turn 1 of the first entry of the month.
PlayerRecord NewPlayerRecord(std::string_view player_name, std::string_view today_date);

// The month's players, highest score first; equal scores keep their file order.
struct ScoreTable {
  std::vector<std::string> Names;  // 30 characters, as stored
  std::vector<double> Scores;
  std::vector<std::string> Dates;  // LastPlayDate "MM-DD-YY"
  size_t size() const { return Names.size(); }
};
ScoreTable BuildScoreTable(const std::vector<PlayerRecord>& records);

// Adds one to a 16-bit counter without passing its largest value.
int16_t AddOneSaturating(int16_t value);

}  // namespace klune

#endif  // KLUNE_TURN_RULES_H_
