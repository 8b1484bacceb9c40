#ifndef KLUNE_GAME_SESSION_H_
#define KLUNE_GAME_SESSION_H_

// One run of the game for one caller: its state and the steps of the program. RunGame drives
// it; tests drive single steps.

#include <optional>
#include <string>
#include <vector>

#include "hatchway/door.h"
#include "klune/dice.h"
#include "klune/game.h"
#include "klune/game_settings.h"
#include "klune/jackpot.h"
#include "klune/player_file.h"
#include "klune/turn_rules.h"
#include "platform/random_source.h"

namespace klune {

class GameSession {
 public:
  GameSession(hatchway::Door& door, platform::RandomSource& random, GameHooks hooks);

  // The whole program after start-up; ends the door. A lock another process holds for the
  // whole wait ends play through GiveUpOnLock.
  [[noreturn]] void Run();

  // ---- steps of start-up ----------------------------------------------------------------
  void LoadSettings(const std::vector<std::string>& lines);  // also applies the game-time rules
  void SeedRandom();
  void CheckAnsi();
  void ShowTitle();
  // Finds, adds or admits the caller. False: no turn left today (the maximum-turns screen
  // has been shown), play ends.
  [[nodiscard]] bool FindPlayer();
  void CheckGameTime();
  // The instructions prompt. False: the prompt timed out, play ends.
  [[nodiscard]] bool AskInstructions();
  void Refresh();

  // ---- the command loop -----------------------------------------------------------------
  // One pass. False: play ends.
  [[nodiscard]] bool CommandPass();
  // One key: nullopt after the idle time-out, else the key upper-cased ("" for ENTER).
  std::optional<std::string> ReadCommand();
  void RollDice();
  void ScoreRoll();
  // The Save command. False: the allowance is used up, play ends.
  [[nodiscard]] bool BankPoints();
  // False: the allowance is used up (the maximum-turns screen has been shown).
  [[nodiscard]] bool SaveTurnCount();
  void RefreshScoreTable(bool table_only);
  [[noreturn]] void EndOfPlay();

  // ---- state, for tests -----------------------------------------------------------------
  TurnState& turn() { return turn_; }
  Faces& shown_faces() { return shown_faces_; }
  const GameSettings& settings() const { return settings_; }
  const PlayLimits& limits() const { return limits_; }
  int turn_allowance() const { return allowance_.Turns; }
  const std::string& allowance_text() const { return allowance_.Text; }
  const std::string& player_name() const { return player_name_; }
  int caller_record_number() const { return caller_record_number_; }
  const ScoreTable& score_table() const { return score_table_; }
  JackpotStore& jackpot() { return jackpot_; }
  int idle_timeout() const { return settings_.IdleTimeout; }

 private:
  [[noreturn]] void RunSteps();
  // A step whose lock never came: HATCHW.ERR gets the error line and a line naming the file
  // and what this session holds that the files do not (the caller, banked points, turns, a
  // jackpot change), the caller is told, and the door ends with the drop file written back.
  // Before the caller is admitted nothing of the caller is stored, and the caller is told that
  // the game is busy.
  [[noreturn]] void GiveUpOnLock(const platform::LockTimeout& busy);
  // A jackpot change made through `change`; its text names it in the log should the lock of
  // the jackpot never come.
  double ChangeJackpot(std::string_view what, const std::function<double()>& change);
  // Adds a loss to the jackpot through ChangeJackpot: the new value.
  double AddToJackpot(double add);
  // Three KLUNEs: the banked points leave the caller's record and `add` (they and the turn's
  // points) goes into the jackpot, both under their locks at once, so that a wait given up
  // on either file leaves both as they were. Returns the new jackpot; the score table is
  // rebuilt.
  double MoveBankedToJackpot(double add);
  void ComputeAllowance(int month_plays);
  // Entry accounting for the caller's record k. nullopt: the record changed under us (a month
  // reset by another node); FindPlayer starts again.
  std::optional<bool> AdmitPlayer(int k, const PlayerRecord& record);
  // False: another node had already reset the file.
  bool MonthlyMaintenance();
  void Step(std::string_view step);  // a step of the month change, told to the probe
  void ShowMaximumTurns();
  void ShowJackpot(double value);
  // Adds the turns ended since the last save to the record's TurnsToday (under its lock); the
  // turn counter then follows the stored count.
  void CountTurns();
  // Writes a change to the caller's record; when the record is no longer where it was (a month
  // reset by another node) the caller's record is found again or added afresh.
  // `together`: see PlayerFile::WriteTogether.
  void StoreCallerRecord(const std::function<void(PlayerRecord&)>& change,
                         const PlayerFile::WriteTogether& together = {});
  GameView View();
  std::string Today();
  int NowMinute();

  hatchway::Door& door_;
  platform::RandomSource& random_;
  GameHooks hooks_;
  GameSettings settings_;
  PlayLimits limits_;
  TurnAllowance allowance_;
  bool allowance_computed_ = false;
  std::string player_name_;
  int start_minute_ = 0;
  TurnState turn_;
  Faces shown_faces_{0, 0, 0};
  PlayerRecord caller_record_;
  int caller_record_number_ = 0;
  // The record's HiScore and TurnsToday as this session last read or wrote them: a save adds
  // the session's change since then to whatever the record holds now.
  double banked_base_ = 0;
  int turns_base_ = 0;
  ScoreTable score_table_;
  PlayerFile player_file_;
  JackpotStore jackpot_;
  bool first_command_ = true;
  bool admitted_ = false;        // the caller's entry is stored
  std::string pending_jackpot_;  // the jackpot change under way, for the log
  // Banked points a change under way takes out of the record (three KLUNEs): not yet a change
  // this session holds apart from the file, should the change be given up.
  double pending_banked_loss_ = 0;
  bool timed_out_ = false;  // the caller let a command prompt time out
};

}  // namespace klune

#endif  // KLUNE_GAME_SESSION_H_
