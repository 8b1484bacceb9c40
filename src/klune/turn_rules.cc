#include "klune/turn_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>

namespace klune {

TurnAllowance ComputeTurnAllowance(int turns_per_day, const std::string& turns_text,
                                   int carry_over_days, int day_of_month, int month_plays) {
  if (carry_over_days == 0) return TurnAllowance{turns_per_day, turns_text};
  // Worked in 32 bits: a damaged record's MonthPlays cannot overflow it, and every value the
  // rules can produce from sound records (999 x 31) fits the 16 bits the record format uses.
  long cap = static_cast<long>(turns_per_day) * (carry_over_days + 1);
  long allowance = static_cast<long>(turns_per_day) * day_of_month - month_plays + 1;
  if (allowance > cap) allowance = cap;
  int turns = static_cast<int>(allowance);
  return TurnAllowance{turns, std::to_string(turns)};
}

Admission DecideAdmission(const PlayerRecord& record, std::string_view today_short, int allowance) {
  if (record.LastPlayDate == today_short) {
    return allowance > record.TurnsToday ? Admission::kNextTurnToday : Admission::kNoTurnsLeft;
  }
  return Admission::kFirstToday;
}

int16_t AddOneSaturating(int16_t value) {
  return value == std::numeric_limits<int16_t>::max() ? value : static_cast<int16_t>(value + 1);
}

void ApplyAdmission(PlayerRecord& record, Admission admission, std::string_view today_short) {
  switch (admission) {
    case Admission::kNextTurnToday:
      record.TurnsToday = AddOneSaturating(record.TurnsToday);
      record.MonthPlays = AddOneSaturating(record.MonthPlays);
      break;
    case Admission::kFirstToday:
      record.MonthPlays = AddOneSaturating(record.MonthPlays);
      record.LastPlayDate = std::string(today_short);
      record.TurnsToday = 1;
      break;
    case Admission::kNoTurnsLeft:
      break;
  }
}

PlayerRecord NewPlayerRecord(std::string_view player_name, std::string_view today_date) {
  PlayerRecord record;
  record.PlayMonth = MonthOf(today_date);
  record.PlayerName = std::string(player_name);
  record.PlayerName.resize(30, ' ');
  record.HiScore = 0;
  record.MonthPlays = 1;
  record.LastPlayDate = ShortDate(today_date);
  record.TurnsToday = 1;
  return record;
}

ScoreTable BuildScoreTable(const std::vector<PlayerRecord>& records) {
  // A stable sort, highest first, gives the order of an exchange sort that swaps only when
  // a score is less than the next. A damaged record's NaN sorts last instead of breaking
  // the ordering.
  auto key = [](double score) {
    return std::isnan(score) ? -std::numeric_limits<double>::infinity() : score;
  };
  std::vector<size_t> order(records.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return key(records[a].HiScore) > key(records[b].HiScore);
  });
  ScoreTable table;
  for (size_t i : order) {
    table.Names.push_back(records[i].PlayerName);
    table.Scores.push_back(records[i].HiScore);
    table.Dates.push_back(records[i].LastPlayDate);
  }
  return table;
}

}  // namespace klune
