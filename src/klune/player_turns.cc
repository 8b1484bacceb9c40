// The player file side of a game run: finding or adding the caller, the daily turn limit, the
// turn count and banked points written back, and the monthly reset.

#include <functional>

#include "klune/game_session.h"
#include "klune/play_screen.h"

namespace klune {

bool GameSession::FindPlayer() {
  std::string today = Today();
  std::string month = MonthOf(today);
  std::string today_short = ShortDate(today);
  while (true) {
    turn_.CurrentPoints = 0;
    std::vector<PlayerRecord> records = player_file_.ReadAll();
    if (!records.empty() && settings_.MonthlyReset != "N" && records.front().PlayMonth != month &&
        IsMonthText(records.front().PlayMonth)) {
      (void)MonthlyMaintenance();
      continue;
    }
    bool retry = false;
    for (size_t i = 0; i < records.size(); ++i) {
      if (!SamePlayerName(records[i].PlayerName, player_name_)) continue;
      std::optional<bool> admitted = AdmitPlayer(static_cast<int>(i) + 1, records[i]);
      if (!admitted) {
        retry = true;
        break;
      }
      return *admitted;
    }
    if (retry) continue;
    PlayerRecord added = NewPlayerRecord(player_name_, today);
    PlayerFile::AddResult result = player_file_.Add(added);
    if (!result.added) continue;  // another node added this player meanwhile: admit that one
    caller_record_ = added;
    caller_record_number_ = result.number;
    ComputeAllowance(added.MonthPlays);
    return true;
  }
}

void GameSession::ComputeAllowance(int month_plays) {
  if (allowance_computed_) return;
  allowance_computed_ = true;
  allowance_ = ComputeTurnAllowance(limits_.TurnsPerDay, limits_.TurnsText, limits_.CarryOverDays,
                                    door_.clock().Now().day, month_plays);
}

std::optional<bool> GameSession::AdmitPlayer(int k, const PlayerRecord& record) {
  turn_.HiScorePoints = record.HiScore;
  ComputeAllowance(record.MonthPlays);
  std::string today_short = ShortDate(Today());
  Admission admission = DecideAdmission(record, today_short, allowance_.Turns);
  if (admission == Admission::kNoTurnsLeft) {
    caller_record_ = record;
    caller_record_number_ = k;
    ShowMaximumTurns();
    return false;
  }
  // The decision is made again on the record as it is under the lock, so an entry on another
  // node in between is counted too.
  PlayerRecord written;
  bool no_turns = false;
  bool ok = player_file_.UpdateIfOwner(k, player_name_, [&](PlayerRecord& r) {
    Admission now = DecideAdmission(r, today_short, allowance_.Turns);
    if (now == Admission::kNoTurnsLeft) {
      no_turns = true;
      written = r;
      return;
    }
    ApplyAdmission(r, now, today_short);
    written = r;
  });
  if (!ok) return std::nullopt;
  caller_record_ = written;
  caller_record_number_ = k;
  if (no_turns) {
    ShowMaximumTurns();
    return false;
  }
  return true;
}

void GameSession::StoreCallerRecord(const std::function<void(PlayerRecord&)>& change) {
  change(caller_record_);
  auto apply = [&](PlayerRecord& r) {
    change(r);
    caller_record_ = r;
  };
  if (player_file_.UpdateIfOwner(caller_record_number_, player_name_, apply)) return;
  // The record is not where it was: the file has been reset for a new month by another node.
  // The caller's record is found again, or written afresh as a record of the new month.
  while (true) {
    std::vector<PlayerRecord> records = player_file_.ReadAll();
    bool found = false;
    for (size_t i = 0; i < records.size(); ++i) {
      if (!SamePlayerName(records[i].PlayerName, player_name_)) continue;
      found = true;
      int k = static_cast<int>(i) + 1;
      if (player_file_.UpdateIfOwner(k, player_name_, apply)) {
        caller_record_number_ = k;
        return;
      }
      break;
    }
    if (found) continue;
    PlayerRecord fresh = caller_record_;
    fresh.PlayMonth = MonthOf(Today());
    PlayerFile::AddResult result = player_file_.Add(fresh);
    if (result.added) {
      caller_record_ = fresh;
      caller_record_number_ = result.number;
      return;
    }
  }
}

bool GameSession::SaveTurnCount() {
  int16_t turns = static_cast<int16_t>(turn_.TurnCounter);
  StoreCallerRecord([turns](PlayerRecord& r) { r.TurnsToday = turns; });
  if (allowance_.Turns >= caller_record_.TurnsToday) return true;
  ShowMaximumTurns();
  return false;
}

void GameSession::RefreshScoreTable(bool table_only) {
  if (!table_only) {
    double score = turn_.HiScorePoints < 0 ? 0 : turn_.HiScorePoints;
    StoreCallerRecord([score](PlayerRecord& r) { r.HiScore = score; });
  }
  score_table_ = BuildScoreTable(player_file_.ReadAll());
}

bool GameSession::MonthlyMaintenance() {
  std::optional<std::vector<PlayerRecord>> old_month =
      player_file_.ResetForNewMonth(MonthOf(Today()));
  if (!old_month) return false;
  door_.ClearScreen(0);
  door_.BoxIt(9, 16, 15, 64, 2, 14, 1, 1, 1, 176, 0, "", 14, 1);
  door_.ShowText(std::string_view("Performing Monthly Hall of Fame Maintenance"), 7, 1, 0, 0, 11,
                 19, 0, 0, 0, 0);
  door_.ShowText(std::string_view("- One Moment Please -"), 7, 1, 0, 0, 13, 30, 0, 0, 0, 0);
  door_.WaitSeconds(3);
  if (hooks_.update_hall_of_fame) {
    ScoreTable old_table = BuildScoreTable(*old_month);
    hooks_.update_hall_of_fame(door_, GameView{settings_, old_table, player_file_}, *old_month);
  }
  return true;
}

void GameSession::ShowMaximumTurns() {
  door_.ClearScreen(0);
  door_.BoxIt(7, 15, 14, 65, 2, 7, 1, 7, 4, 176, 0, "", 7, 1);
  std::string a = allowance_.Text;
  size_t first = a.find_first_not_of(' ');
  a = first == std::string::npos ? "" : a.substr(first);
  if (a.size() > 3) a = "999";
  a.insert(0, 3 - a.size(), ' ');
  door_.ShowText(std::string_view("You have  played the  maximum number  of TURNS"), 7, 1, 0, 0, 9,
                 18, 0, 0, 0, 0);
  door_.ShowText(std::string_view(" (" + a + ")  for today. You can play again tomorrow"), 7, 1, 0,
                 0, 10, 18, 0, 0, 0, 0);
  door_.ShowText(std::string_view("but in the interim,  please try the other Door"), 7, 1, 0, 0, 11,
                 18, 0, 0, 0, 0);
  door_.ShowText(std::string_view("programs or participate  in the message bases."), 7, 1, 0, 0, 12,
                 18, 0, 0, 0, 0);
  door_.WaitSeconds(3);
}

}  // namespace klune
