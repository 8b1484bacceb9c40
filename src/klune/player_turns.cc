// The player file side of a game run: finding or adding the caller, the daily turn limit, the
// turn count and banked points written back, and the monthly reset.

#include <cstdint>
#include <functional>

#include "klune/game_session.h"
#include "klune/notice_box.h"
#include "klune/play_screen.h"

namespace klune {

bool GameSession::FindPlayer() {
  std::string today = Today();
  std::string month = MonthOf(today);
  std::string today_short = ShortDate(today);
  while (true) {
    turn_.CurrentPoints = 0;
    // One pass over the file, stopped at the caller's record.
    PlayerFile::Found found = player_file_.Find(player_name_);
    if (found.first && settings_.MonthlyReset != "N" && found.first->PlayMonth != month &&
        IsMonthText(found.first->PlayMonth)) {
      (void)MonthlyMaintenance();
      continue;
    }
    if (found.record) {
      std::optional<bool> admitted = AdmitPlayer(found.number, *found.record);
      if (!admitted) continue;  // the record changed under us: look again
      return *admitted;
    }
    PlayerRecord added = NewPlayerRecord(player_name_, today);
    PlayerFile::AddResult result = player_file_.Add(added);
    if (!result.added) continue;  // another node added this player meanwhile: admit that one
    caller_record_ = added;
    caller_record_number_ = result.number;
    turn_.HiScorePoints = added.HiScore;
    banked_base_ = added.HiScore;
    turns_base_ = added.TurnsToday;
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
  banked_base_ = record.HiScore;
  turns_base_ = record.TurnsToday;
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
  // What this session banks and plays from now on is added to the record as it stands here.
  turn_.HiScorePoints = written.HiScore;
  banked_base_ = written.HiScore;
  turns_base_ = written.TurnsToday;
  if (no_turns) {
    ShowMaximumTurns();
    return false;
  }
  return true;
}

void GameSession::StoreCallerRecord(const std::function<void(PlayerRecord&)>& change,
                                    const PlayerFile::WriteTogether& together) {
  change(caller_record_);
  auto apply = [&](PlayerRecord& r) {
    change(r);
    caller_record_ = r;
  };
  if (player_file_.UpdateIfOwner(caller_record_number_, player_name_, apply, together)) return;
  // The record is not where it was: the file has been reset for a new month by another node.
  // The caller's record is found again, or written afresh as a record of the new month.
  while (true) {
    std::vector<PlayerRecord> records = player_file_.ReadAll();
    bool found = false;
    for (size_t i = 0; i < records.size(); ++i) {
      if (!SamePlayerName(records[i].PlayerName, player_name_)) continue;
      found = true;
      int k = static_cast<int>(i) + 1;
      if (player_file_.UpdateIfOwner(k, player_name_, apply, together)) {
        caller_record_number_ = k;
        return;
      }
      break;
    }
    if (found) continue;
    PlayerRecord fresh = caller_record_;
    fresh.PlayMonth = MonthOf(Today());
    PlayerFile::AddResult result = player_file_.Add(fresh, together);
    if (result.added) {
      caller_record_ = fresh;
      caller_record_number_ = result.number;
      return;
    }
  }
}

// The same player may play on two nodes at once. Each save therefore re-reads the record under
// its lock and adds what this session did since its last save (turns ended, points banked or
// lost) to what is stored, and the session goes on from the stored values: nothing the other
// node banked is overwritten, and the day's turns are counted across both.

void GameSession::CountTurns() {
  int taken = turn_.TurnCounter - turns_base_;
  StoreCallerRecord([taken](PlayerRecord& r) {
    int turns = r.TurnsToday + (taken > 0 ? taken : 0);
    r.TurnsToday = static_cast<int16_t>(turns > INT16_MAX ? INT16_MAX : turns);
  });
  // A turn ended here takes the next number of the day, after the other node's turns. With no
  // turn ended, the turn in progress keeps its number.
  if (taken > 0) turn_.TurnCounter = caller_record_.TurnsToday;
  turns_base_ = turn_.TurnCounter;
}

bool GameSession::SaveTurnCount() {
  CountTurns();
  if (allowance_.Turns >= turn_.TurnCounter) return true;
  ShowMaximumTurns();
  return false;
}

namespace {

// The caller's banked points moved by `change`, never below nothing.
std::function<void(PlayerRecord&)> AddToHiScore(double change) {
  return [change](PlayerRecord& r) {
    const double score = r.HiScore + change;
    r.HiScore = score < 0 ? 0 : score;
  };
}

}  // namespace

void GameSession::RefreshScoreTable(bool table_only) {
  if (!table_only) {
    double change = turn_.HiScorePoints - banked_base_;
    StoreCallerRecord(AddToHiScore(change));
    turn_.HiScorePoints = caller_record_.HiScore;
    banked_base_ = caller_record_.HiScore;
  }
  ListedScoreTable table;
  player_file_.ForEachRecord([&table](int number, std::string_view bytes) {
    table.Add(number, bytes);
    return true;
  });
  score_table_ = table.Take();
}

double GameSession::MoveBankedToJackpot(double add) {
  const double change = turn_.HiScorePoints - banked_base_;
  pending_banked_loss_ = change < 0 ? -change : 0;
  pending_jackpot_ = "three KLUNEs: jackpot +" + WholeNumberText(add) + " and " +
                     WholeNumberText(pending_banked_loss_) +
                     " banked points out of KLUNE.USR, neither done";
  // KLUNE.USR's record lock is held while the jackpot's is taken (always in this order, so two
  // nodes doing the same cannot hold each other up for good); the record is written only once
  // the jackpot is held, and the jackpot only after the record.
  double jackpot = 0;
  StoreCallerRecord(AddToHiScore(change), [&](const std::function<void()>& write_record) {
    jackpot = jackpot_.Add(add, write_record);
  });
  pending_jackpot_.clear();
  pending_banked_loss_ = 0;
  turn_.HiScorePoints = caller_record_.HiScore;
  banked_base_ = caller_record_.HiScore;
  RefreshScoreTable(true);
  return jackpot;
}

bool GameSession::MonthlyMaintenance() {
  const hatchway::PlacedText lines[] = {
      {11, 19, 7, 1, "Performing Monthly Hall of Fame Maintenance"},
      {13, 30, 7, 1, "- One Moment Please -"},
  };
  ShowNotice(door_,
             {.area = {.top = 9, .left = 16, .bottom = 15, .right = 64},
              .frame_fg = 14,
              .fill_fg = 1,
              .fill_bg = 1},
             lines);
  door_.WaitSeconds(3);
  Step("screen");
  // The hall of fame gets the old month before KLUNE.USR lets it go, both under the one lock
  // that also keeps the other nodes out: a door ended in between leaves the old file, and the
  // next entry does the change again (the hall of fame adds a month only once).
  bool emptied = player_file_.ResetForNewMonth(
      MonthOf(Today()), [this](const std::vector<PlayerRecord>& old_month) {
        Step("locked");
        if (!hooks_.update_hall_of_fame) return;
        ScoreTable old_table = BuildScoreTable(old_month);
        hooks_.update_hall_of_fame(door_, GameView{settings_, old_table, player_file_}, old_month);
      });
  if (emptied) Step("emptied");
  return emptied;
}

void GameSession::Step(std::string_view step) {
  if (hooks_.month_change_step) hooks_.month_change_step(step);
}

void GameSession::ShowMaximumTurns() {
  std::string a = allowance_.Text;
  size_t first = a.find_first_not_of(' ');
  a = first == std::string::npos ? "" : a.substr(first);
  if (a.size() > 3) a = "999";
  a.insert(0, 3 - a.size(), ' ');
  const std::string allowance_line = " (" + a + ")  for today. You can play again tomorrow";
  const hatchway::PlacedText lines[] = {
      {9, 18, 7, 1, "You have  played the  maximum number  of TURNS"},
      {10, 18, 7, 1, allowance_line},
      {11, 18, 7, 1, "but in the interim,  please try the other Door"},
      {12, 18, 7, 1, "programs or participate  in the message bases."},
  };
  ShowNotice(door_, {.area = {.top = 7, .left = 15, .bottom = 14, .right = 65}, .fill_fg = 7},
             lines);
  door_.WaitSeconds(3);
}

}  // namespace klune
