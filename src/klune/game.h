#ifndef KLUNE_GAME_H_
#define KLUNE_GAME_H_

// The game program after the framework's start-up: settings, ANSI check, blackout, title,
// player admission, instructions, jackpot, the command loop and the end of play.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "hatchway/door.h"
#include "klune/game_settings.h"
#include "klune/player_file.h"
#include "klune/player_record.h"
#include "klune/turn_rules.h"
#include "platform/random_source.h"

namespace klune {

inline constexpr char kVersionText[] = " 1.5";
inline constexpr char kVersionDate[] = "09/28/93";
inline constexpr char kDoorName[] = "KLUNE";

// Sets DoorVersion and DoorName; the door program calls it before StartDoor (it is the
// identity klune hands the framework in its hatchway::DoorGame) so the status lines show them.
void SetDoorIdentity(hatchway::Door& door);

// What the score-board operations get to see of the game.
struct GameView {
  const GameSettings& settings;
  // Sorted, highest first. During play it ends with the first entry that ends the top-players
  // lists (ListedScoreTable); at the month change it holds every player of the old month.
  const ScoreTable& score_table;
  PlayerFile& player_file;  // KLUNE.USR with this node's locking setting
};

// Told the name of each step of the month change as it is done, so a test can stop a door
// between two steps. Steps in order: "screen" (maintenance screen shown, 3 seconds waited),
// "locked" (KLUNE.USR locked whole, its old month read), "VELHOF.ASC" and "VELHOF.ANS" (the
// month's line appended), "plain copy" and "ANSI copy" (a hall-of-fame copy written),
// "emptied" (KLUNE.USR emptied). A step that has nothing to do is not reported.
using MonthChangeProbe = std::function<void(std::string_view step)>;

// Operations that belong to the score boards and the inter-BBS exchange. Each may be empty
// (nothing happens). They may end the door like any other door operation.
struct GameHooks {
  // The monthly maintenance: the month that has just ended, every record KLUNE.USR holds (in
  // file order). Called under the whole-file lock of KLUNE.USR, before the file is emptied; it
  // must not use view.player_file (its lock would wait for ours). A door ended during the call
  // leaves the old month in KLUNE.USR and the next entry calls it again for the same month, so
  // it must add the month only once. An exception leaves KLUNE.USR as it was.
  std::function<void(hatchway::Door&, const GameView&, const std::vector<PlayerRecord>&)>
      update_hall_of_fame;
  // The top-players list (T key and end of play with inter-BBS play off); score_table is built.
  std::function<void(hatchway::Door&, const GameView&)> show_top_players;
  // The top-players bulletins, at every end of play; score_table is built.
  std::function<void(hatchway::Door&, const GameView&)> write_top_bulletins;
  // Inter-BBS play (InterBbsActive nonzero): the export of this BBS's players to KLUNE.ISC and
  // the standings screen. The game reopens the jackpot after them.
  std::function<void(hatchway::Door&, const GameView&)> export_scores;
  std::function<void(hatchway::Door&, const GameView&)> show_standings;
  // Each step of the month change; may be empty.
  MonthChangeProbe month_change_step;
};

// The hooks the program runs with: the score boards' operations once they exist. `probe`, when
// given, hears every step of the month change (the hall-of-fame steps included).
GameHooks DefaultGameHooks(MonthChangeProbe probe = {});

// Runs the game for the caller the door was started for. Never returns normally: every way
// out ends the door (hatchway::DoorExit). Run-time failures throw platform::RuntimeError.
// The game's 28 configuration lines are read from the door's configuration file; a door
// without one (a local test started without it) uses DefaultGameLines().
[[noreturn]] void RunGame(hatchway::Door& door, platform::RandomSource& random);
[[noreturn]] void RunGame(hatchway::Door& door, platform::RandomSource& random,
                          const GameHooks& hooks);

// The game's lines from the door's open configuration file, which is then closed; a missing
// line is error 62 (input past end).
std::vector<std::string> ReadGameLines(hatchway::Door& door);

}  // namespace klune

#endif  // KLUNE_GAME_H_
