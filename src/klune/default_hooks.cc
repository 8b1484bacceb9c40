// The game's score-board steps: the score boards work on plain values, and this is where the
// game's table, records and settings are turned into them. Files live in the current directory.
#include <vector>

#include "hatchway/error_log.h"
#include "klune/game.h"
#include "platform/dos_errors.h"
#include "platform/errors.h"
#include "scoreboard/bulletins.h"
#include "scoreboard/hall_of_fame.h"
#include "scoreboard/score_export.h"
#include "scoreboard/standings.h"
#include "scoreboard/top_players.h"

namespace klune {

namespace {

std::vector<scoreboard::RankedPlayer> Ranking(const ScoreTable& table) {
  std::vector<scoreboard::RankedPlayer> out;
  out.reserve(table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    out.push_back({table.Names[i], table.Scores[i], table.Dates[i]});
  }
  return out;
}

std::vector<scoreboard::PlayerEntry> Entries(const std::vector<PlayerRecord>& records) {
  std::vector<scoreboard::PlayerEntry> out;
  out.reserve(records.size());
  for (const PlayerRecord& r : records) {
    out.push_back({r.PlayMonth, r.PlayerName, r.HiScore, r.LastPlayDate});
  }
  return out;
}

}  // namespace

GameHooks DefaultGameHooks(MonthChangeProbe probe) {
  GameHooks hooks;
  hooks.month_change_step = probe;
  hooks.update_hall_of_fame = [probe](hatchway::Door& door, const GameView& view,
                                      const std::vector<PlayerRecord>& old_month) {
    scoreboard::HallOfFameUpdate update;
    update.Table = Ranking(view.score_table);
    update.Players = Entries(old_month);
    update.BbsName = door.info().BbsName;  // a copy: the session's own field stays as it is
    update.Now = door.clock().Now();
    update.FameBulletinFile = view.settings.FameBulletinFile;
    update.FameBulletinAnsiFile = view.settings.FameBulletinAnsiFile;
    // Locked whatever the drop file says: several nodes always share the door's folder.
    update.UseRecordLocking = true;
    update.LockWait = &door.lock_wait();
    update.AfterStep = probe;
    (void)scoreboard::UpdateHallOfFame(update);
  };
  hooks.show_top_players = [](hatchway::Door& door, const GameView& view) {
    scoreboard::ShowTopPlayers(door, Ranking(view.score_table));
  };
  hooks.write_top_bulletins = [](hatchway::Door& door, const GameView& view) {
    // Play is over: a bulletin that cannot be written is the sysop's to mend, never a reason
    // to end the call without writing the drop file back.
    try {
      scoreboard::WriteTopBulletins(Ranking(view.score_table),
                                    {.TopBulletinFile = view.settings.TopBulletinFile,
                                     .TopBulletinAnsiFile = view.settings.TopBulletinAnsiFile,
                                     .UseRecordLocking = true,
                                     .LockWait = &door.lock_wait()});
    } catch (const platform::RuntimeError& e) {
      hatchway::LogError(e.code(), e.line(), e.what(), door.clock().Now());
    } catch (const platform::LockTimeout& e) {
      hatchway::LogError(platform::DosError::kPermissionDenied, e.line(), e.what(),
                         door.clock().Now());
    }
  };
  hooks.export_scores = [](hatchway::Door& door, const GameView& view) {
    scoreboard::ExportScores(door, Entries(view.player_file.ReadAll()));
  };
  hooks.show_standings = [](hatchway::Door& door, const GameView&) {
    scoreboard::ShowStandings(door);
  };
  return hooks;
}

}  // namespace klune
