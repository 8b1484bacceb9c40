#include "klune/turn_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>

#include "klune/little_endian.h"
#include "scoreboard/top_players.h"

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

namespace {

// A damaged record's NaN sorts last instead of breaking the ordering.
double SortKey(double score) {
  return std::isnan(score) ? -std::numeric_limits<double>::infinity() : score;
}

}  // namespace

ScoreTable BuildScoreTable(const std::vector<PlayerRecord>& records) {
  // A stable sort, highest first, gives the order of an exchange sort that swaps only when
  // a score is less than the next.
  auto key = SortKey;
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

ListedScoreTable::Entry ListedScoreTable::EntryOf(int number, std::string_view bytes, double key) {
  const PlayerRecord record = DecodePlayerRecord(bytes);
  return Entry{key, number, record.PlayerName, record.HiScore, record.LastPlayDate};
}

void ListedScoreTable::Add(int number, std::string_view bytes) {
  const double score = DecodeDouble(bytes, 32);
  const double key = SortKey(score);
  // Equal keys keep file order, so a later record sorts before end_ only with a higher key.
  if (end_ && key <= end_->key) return;
  if (scoreboard::EndsList(PlayerNameBytes(bytes), score)) {
    end_ = EntryOf(number, bytes, key);
  } else {
    listed_.push_back(EntryOf(number, bytes, key));
  }
}

ScoreTable ListedScoreTable::Take() {
  // An entry kept before a later end_ was read sorts before it only with a higher key, or an
  // equal one and an earlier place in the file.
  if (end_) {
    std::erase_if(listed_, [&](const Entry& e) {
      return e.key < end_->key || (e.key == end_->key && e.number > end_->number);
    });
  }
  std::stable_sort(listed_.begin(), listed_.end(),
                   [](const Entry& a, const Entry& b) { return a.key > b.key; });
  if (end_) listed_.push_back(std::move(*end_));
  ScoreTable table;
  table.Names.reserve(listed_.size());
  table.Scores.reserve(listed_.size());
  table.Dates.reserve(listed_.size());
  for (Entry& e : listed_) {
    table.Names.push_back(std::move(e.name));
    table.Scores.push_back(e.score);
    table.Dates.push_back(std::move(e.date));
  }
  listed_.clear();
  end_.reset();
  return table;
}

}  // namespace klune
