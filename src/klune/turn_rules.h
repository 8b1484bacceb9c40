#ifndef KLUNE_TURN_RULES_H_
#define KLUNE_TURN_RULES_H_

// The daily turn limit and the month's score table, as pure functions on player records.

#include <optional>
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

// The table as the top-players lists and bulletins use it, built from the records' bytes in
// one pass over the file: the order of BuildScoreTable, but only up to and including the first
// entry that ends every list (scoreboard::EndsList: a name beginning with ".." or no points).
// Nothing after that entry is ever shown, so a month of many players who have not scored costs
// neither decoding nor sorting them. Without such an entry every record is in the table.
class ListedScoreTable {
 public:
  // Record `number` (from 1, in file order) of kPlayerRecordSize bytes.
  void Add(int number, std::string_view bytes);
  ScoreTable Take();

 private:
  struct Entry {
    double key = 0;  // the score as it sorts: a damaged record's NaN lowest
    int number = 0;
    std::string name;
    double score = 0;
    std::string date;
  };
  static Entry EntryOf(int number, std::string_view bytes, double key);
  // The entry that ends the lists so far: the highest key, the first in the file among equals.
  std::optional<Entry> end_;
  // Entries that do not end the lists and sort before end_ as it was when they were read.
  std::vector<Entry> listed_;
};

// Adds one to a 16-bit counter without passing its largest value.
int16_t AddOneSaturating(int16_t value);

}  // namespace klune

#endif  // KLUNE_TURN_RULES_H_
