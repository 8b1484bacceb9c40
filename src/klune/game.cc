/*
 * Runs one caller's session of the dice game. RunGame names the door, then builds a GameSession
 * that runs its steps in a fixed order: read the configuration lines, seed the dice, check ANSI
 * and blackout, load settings, show the title, find the player, check game time, offer
 * instructions, open the jackpot and loop over command passes until one returns false. The
 * session's members (turn state, shown faces, admission, the pending jackpot change) are shared by
 * every step. A lock timeout thrown by any step ends the call through GiveUpOnLock, which logs
 * what the caller had not yet saved.
 */
#include "klune/game.h"

#include <cctype>
#include <cmath>

#include "hatchway/error_log.h"
#include "hatchway/lock_wait.h"
#include "klune/blackout.h"
#include "klune/game_session.h"
#include "klune/notice_box.h"
#include "klune/play_screen.h"
#include "platform/dos_errors.h"
#include "platform/errors.h"

namespace klune {

namespace {

// The line value given to the run-time error raised when the configuration file ends before all
// game lines are read.
constexpr int kLineConfigEnd = 1101;

// The longest a page shown at the end of play waits for a key.
constexpr int kEndOfPlayPauseSeconds = 20;

// Each byte goes through unsigned char before toupper, since a byte above 127 held in a signed
// char would be negative, and toupper is undefined for negative values other than EOF.
std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// RunGame calls this before the session is built, so every later step sees the door's version and
// name.
void SetDoorIdentity(hatchway::Door& door) {
  door.DoorVersion = kVersionText;
  door.info().DoorName = kDoorName;
}

// With no configuration file, the built-in defaults are used. Otherwise exactly kGameLineCount
// lines are read in order and any later lines are ignored. The file is closed on both paths,
// including just before the throw for a short file.
std::vector<std::string> ReadGameLines(hatchway::Door& door) {
  if (!door.HasConfigFile()) return DefaultGameLines();
  std::vector<std::string> lines;
  for (int i = 0; i < kGameLineCount; ++i) {
    std::optional<std::string> line = door.ReadConfigLine();
    if (!line) {
      door.CloseConfigFile();
      throw platform::RuntimeError(platform::DosError::kInputPastEnd, kLineConfigEnd,
                                   "configuration file too short");
    }
    // A line end the reader left behind is not part of the value.
    while (!line->empty() && (line->back() == '\r' || line->back() == '\n')) line->pop_back();
    // After stripping, a line read as "45\r\n" is stored as "45".
    lines.push_back(std::move(*line));
  }
  door.CloseConfigFile();
  return lines;
}

// The same game with the default hooks.
void RunGame(hatchway::Door& door, platform::RandomSource& random) {
  RunGame(door, random, DefaultGameHooks());
}

void RunGame(hatchway::Door& door, platform::RandomSource& random, const GameHooks& hooks) {
  SetDoorIdentity(door);
  GameSession session(door, random, hooks);
  session.Run();
}

// The player file and the jackpot share the door's lock-wait settings, so both wait on a busy file
// the same way.
GameSession::GameSession(hatchway::Door& door, platform::RandomSource& random, GameHooks hooks)
    : door_(door),
      random_(random),
      hooks_(std::move(hooks)),
      player_file_(&door.lock_wait()),
      jackpot_(&door.lock_wait()) {}

// Only a lock timeout is handled here; any other exception reaches the caller of Run.
void GameSession::Run() {
  try {
    RunSteps();
  } catch (const platform::LockTimeout& busy) {
    GiveUpOnLock(busy);
  }
}

// Trailing spaces are trimmed from the player name for the log text. An admitted caller's unsaved
// points are the high score less the banked base plus any pending banked loss: high score 1200,
// base 1000, loss 0 gives "points 200". The line goes both to LogError, with the DOS code and the
// lock's line, and as a plain line to the error log. The caller then sees a notice for three
// seconds before the door exits.
void GameSession::GiveUpOnLock(const platform::LockTimeout& busy) {
  std::string name = player_name_;
  name.erase(name.find_last_not_of(' ') + 1);
  std::string held;
  if (!admitted_) {
    held = "caller " + name + " not admitted, nothing stored";
  } else {
    const double points = turn_.HiScorePoints - banked_base_ + pending_banked_loss_;
    const int turns = turn_.TurnCounter - turns_base_;
    held = "not saved: player " + name + ", points " + WholeNumberText(points) + ", turns " +
           std::to_string(turns);
    if (!pending_jackpot_.empty()) held += ", " + pending_jackpot_;
  }
  const platform::LocalTime now = door_.clock().Now();
  hatchway::LogError(platform::DosError::kPermissionDenied, busy.line(),
                     busy.file() + " locked by another process; " + held, now);
  hatchway::AppendLogLine(hatchway::kErrorLogName,
                          "Hatchway: " + busy.file() + " locked by another process; " + held);
  door_.ClrEol(hatchway::kLockNoticeRow, 1, 0);
  door_.ShowText(admitted_ ? "The game's files are busy. Your game ends here."
                           : "The game is busy. Please try again in a few minutes.",
                 {.fg = 15, .bg = 1, .row = hatchway::kLockNoticeRow, .center = true});
  door_.WaitSeconds(3);
  door_.ExitDoor("Y");
}

// pending_jackpot_ holds the description only while the change runs. If the change throws a lock
// timeout it is never cleared, so GiveUpOnLock can name the jackpot change that was not made.
double GameSession::ChangeJackpot(std::string_view what, const std::function<double()>& change) {
  pending_jackpot_ = what;
  const double value = change();
  pending_jackpot_.clear();
  return value;
}

// Adding 50 records "jackpot +" followed by the whole number 50 as the pending change.
double GameSession::AddToJackpot(double add) {
  return ChangeJackpot("jackpot +" + WholeNumberText(add), [&] { return jackpot_.Add(add); });
}

// Blackout is checked from a separate parse of the lines, before LoadSettings stores the settings.
// admitted_ becomes true only once FindPlayer has found or made the caller's record, and the turn
// counter starts at that record's turns for the day. The jackpot file is opened only after the
// instructions question.
void GameSession::RunSteps() {
  std::vector<std::string> lines = ReadGameLines(door_);
  SeedRandom();
  CheckAnsi();
  platform::LocalTime now = door_.clock().Now();
  // The time is passed as hhmm: 20:15 becomes 2015.
  CheckBlackout(door_, ParseGameSettings(lines).BlackoutPeriods, now.hour * 100 + now.minute);
  LoadSettings(lines);
  ShowTitle();
  if (!FindPlayer()) EndOfPlay();
  admitted_ = true;
  turn_.TurnCounter = caller_record_.TurnsToday;
  CheckGameTime();
  if (!AskInstructions()) EndOfPlay();
  jackpot_.Open();
  Refresh();
  while (CommandPass()) {
  }
  EndOfPlay();
}

void GameSession::LoadSettings(const std::vector<std::string>& lines) {
  settings_ = ParseGameSettings(lines);
  player_name_ = MakePlayerName(door_.info().CallerName);
  door_.TimeAccounting();  // MinutesLeftNow and NowMinute as of now
  const dropfiles::SessionInfo& info = door_.info();
  limits_ =
      ApplyGameTime(settings_, info.SecurityLevel, info.MinutesLeftNow, info.SysopCaller != 0);
  allowance_ = TurnAllowance{limits_.TurnsPerDay, limits_.TurnsText};
  // CheckGameTime measures the game minutes from this minute.
  start_minute_ = NowMinute();
}

// The generator is seeded from the system's entropy, never from the clock: a seed built from
// the time could be chosen by a caller who picks the second to enter on. Nothing stored or
// sent depends on the sequence.
void GameSession::SeedRandom() { random_.SeedFromSystem(); }

// An AnsiTerminal of -1 means ANSI was found and nothing is asked. Otherwise the caller chooses: R
// or a timeout ("-1") exits with "N", and any other key continues with the terminal marked as
// ANSI.
void GameSession::CheckAnsi() {
  door_.DetectAnsi();
  if (door_.info().AnsiTerminal == -1) return;
  door_.NewLines(5);
  door_.ShowText("I was not able to detect the use of ANSI.", {.fg = 7, .new_line = true});
  door_.ShowText("You will need ANSI to play this Door!", {.fg = 7, .new_line = true});
  door_.NewLines(1);
  door_.ShowText("Want to (C)ontinue or (R)eturn to BBS?", {.fg = 7, .new_line = true});
  door_.GetInput({.max_length = 1, .timeout = 30, .echo_fg = 7, .hot_key = true, .prompt_fg = 7});
  std::string answer = Upper(door_.InputText);
  if (answer == "R" || answer == "-1") door_.ExitDoor("N");
  door_.info().AnsiTerminal = -1;
}

void GameSession::ShowTitle() {
  // The title screen, from column 22:
  //
  //   column        26                        52
  //   row  5        +=========================+      double frame, bright cyan
  //   row  7        |     K L U N E  Dice     |      centred, bright green
  //   row  9        +=========================+
  //   row 11            Inter-BBS   Capable          centred, bright white on blue
  //   row 16      Version: 1.5     Date: 09/28/93    green labels, bright white values
  door_.ClearScreen(0);
  // The double-line frame spans columns 26 to 52 on rows 5 to 9.
  door_.BoxIt({.top = 5, .left = 26, .bottom = 9, .right = 52},
              {.lines = 2, .fg = 11, .shadow_bg = 0});
  door_.ShowText("K L U N E  Dice", {.fg = 10, .row = 7, .center = true});
  // The second word is "Active" when inter-BBS play is on in the settings, else "Capable".
  std::string inter =
      std::string(" %{Inter-BBS{   ") + (settings_.InterBbsActive != 0 ? "Active " : "Capable ");
  door_.ShowText(inter, {.fg = 15, .bg = 1, .row = 11, .center = true, .codes = true});
  const hatchway::PlacedText version_row[] = {
      {16, 24, 2, 0, "Version:"},
      {16, 41, 2, 0, "Date: "},
      {16, 32, 15, 0, kVersionText},
      {16, 47, 15, 0, kVersionDate},
  };
  door_.ShowPlacedTexts(version_row);
}

// The time accounting is refreshed first, so the minute read is current rather than the one from
// the last accounting.
int GameSession::NowMinute() {
  door_.TimeAccounting();
  return door_.info().NowMinute;
}

std::string GameSession::Today() { return platform::DateString(door_.clock().Now()); }

// The elapsed minutes wrap at midnight: a start at minute 1430 and a now of 10 give -1420 + 1440 =
// 20. The game ends once elapsed reaches GameMinutes, so 30 of 30 minutes used expires it.
void GameSession::CheckGameTime() {
  int now = NowMinute();
  int elapsed = now - start_minute_;
  if (now < start_minute_) elapsed += 1440;
  if (limits_.GameMinutes > elapsed) return;
  const hatchway::PlacedText lines[] = {
      {10, 24, 7, 1, " Your  Game  Time  Has  Expired ! "},
      {12, 28, 7, 1, " Thank  You  For  Playing "},
      {14, 28, 7, 1, " Please  Come  Back  Soon "},
  };
  ShowNotice(door_, {.area = {.top = 8, .left = 20, .bottom = 16, .right = 61}}, lines);
  door_.GetInput(
      {.max_length = 1, .timeout = 5, .echo_fg = 7, .hot_key = true, .prompt_fg = 7, .echo = true});
  door_.ClearScreen(0);
  door_.ExitDoor("Y");
}

// Keys other than Y and N redraw the prompt and ask again. A timeout returns false, and game time
// is checked after each key.
bool GameSession::AskInstructions() {
  while (true) {
    door_.ClrEol(22, 1, 0);
    door_.ShowText(" Want Instructions? <%}y/n}> ",
                   {.bg = 7, .row = 22, .center = true, .codes = true});
    std::optional<std::string> key = ReadCommand();
    if (!key) return false;
    CheckGameTime();
    if (*key == "Y") {
      ShowInstructions(door_);
      return true;
    }
    if (*key == "N") return true;
  }
}

// The whole play screen is redrawn from the session's state, including the last dice shown.
void GameSession::Refresh() {
  DrawPlayScreen(door_, allowance_.Text, allowance_.Turns, turn_.TurnCounter);
  ShowPanelValue(door_, kCurrentRow, turn_.CurrentPoints, kPointsWidth);
  ShowPanelValue(door_, kHiScoreRow, turn_.HiScorePoints, kPointsWidth);
  for (int i = 0; i < 3; ++i) DrawDie(door_, shown_faces_[static_cast<size_t>(i)], kDieColumns[i]);
}

std::optional<std::string> GameSession::ReadCommand() {
  // Only the first command of the session is echoed in colour 0.
  int echo_fg = first_command_ ? 0 : 15;
  first_command_ = false;
  door_.GetInput({.max_length = 1,
                  .timeout = settings_.IdleTimeout,
                  .echo_fg = echo_fg,
                  .hot_key = true,
                  .prompt_fg = 15,
                  .echo = true});
  // With max_length 1 a typed key cannot be "-1", so this value means the idle limit ran out;
  // EndOfPlay then skips pauses.
  if (door_.InputText == "-1") {
    timed_out_ = true;
    return std::nullopt;
  }
  return Upper(door_.InputText);
}

void GameSession::ShowJackpot(double value) {
  ShowPanelValue(door_, kJackpotRow, value, kPointsWidth);
}

// Returning false ends the command loop. The jackpot is read again on every pass, so changes made
// on other nodes are shown. An empty key (Enter) rolls the dice; keys not listed leave the loop
// running.
bool GameSession::CommandPass() {
  // A turn ended by a KLUNE is counted in the record at once, so that the day's turns add up
  // across nodes before the next turn starts.
  if (turn_.TurnCounter != turns_base_) {
    int shown = turn_.TurnCounter;
    CountTurns();
    // The other node's turns came in between: the panel shows the turn's number of the day.
    if (turn_.TurnCounter != shown && turn_.TurnCounter <= allowance_.Turns) {
      ShowPanelValue(door_, kTurnRow, turn_.TurnCounter, 3);
    }
  }
  // A caller past the day's allowance has the turn count saved and play ends.
  if (turn_.TurnCounter > allowance_.Turns) {
    (void)SaveTurnCount();
    return false;
  }
  ShowJackpot(jackpot_.Read());
  door_.ShowText("", {.fg = 3, .row = kCommandRow, .col = kPromptColumn});
  std::optional<std::string> key = ReadCommand();
  if (!key) return false;
  door_.ClrEol(kCommandRow, kPromptColumn, 0);
  if (key->empty()) {
    RollDice();
    ScoreRoll();
  } else if (*key == "S") {
    return BankPoints();
  } else if (*key == "Q") {
    // Quitting drops the unbanked points before the turn count is saved.
    turn_.CurrentPoints = 0;
    (void)SaveTurnCount();
    return false;
  } else if (*key == "U") {
    ShowRules(door_);
    return SaveTurnCount();
  } else if (*key == "H") {
    ShowInstructions(door_);
    if (!SaveTurnCount()) return false;
    Refresh();
  } else if (*key == "R") {
    Refresh();
  } else if (*key == "T") {
    if (settings_.InterBbsActive != 0) {
      if (hooks_.export_scores) hooks_.export_scores(door_, View());
      if (hooks_.show_standings) hooks_.show_standings(door_, View());
      jackpot_.Close();
      jackpot_.Open();
    } else {
      RefreshScoreTable(true);
      if (hooks_.show_top_players) hooks_.show_top_players(door_, View());
    }
    Refresh();
  }
  return true;
}

// The faces are kept in shown_faces_ so that Refresh can draw them again.
void GameSession::RollDice() {
  for (int i = 0; i < 3; ++i) {
    int face = DieFace(random_.Next());
    shown_faces_[static_cast<size_t>(i)] = face;
    DrawDie(door_, face, kDieColumns[i]);
  }
}

// ScoreFaces updates turn_ itself; each case only redraws the panel values its outcome can change
// and puts the jackpot change through ChangeJackpot.
void GameSession::ScoreRoll() {
  RollResult result = ScoreFaces(shown_faces_, turn_);
  switch (result.outcome) {
    case Outcome::kThreeKlunes: {
      ShowOutcome(door_, OutcomeMessage::kThreeKlunes, 3);
      double jackpot = MoveBankedToJackpot(result.jackpot_add);
      ShowPanelValue(door_, kTurnRow, turn_.TurnCounter, 3);
      ShowPanelValue(door_, kCurrentRow, turn_.CurrentPoints, kPointsWidth);
      ShowPanelValue(door_, kHiScoreRow, turn_.HiScorePoints, kPointsWidth);
      ShowJackpot(jackpot);
      break;
    }
    case Outcome::kTwoKlunes: {
      ShowOutcome(door_, OutcomeMessage::kTwoKlunes, 3);
      double jackpot = AddToJackpot(result.jackpot_add);
      ShowPanelValue(door_, kTurnRow, turn_.TurnCounter, 3);
      ShowPanelValue(door_, kCurrentRow, turn_.CurrentPoints, kPointsWidth);
      ShowJackpot(jackpot);
      break;
    }
    case Outcome::kOneKlune: {
      ShowOutcome(door_, OutcomeMessage::kOneKlune, 3);
      double jackpot = AddToJackpot(result.jackpot_add);
      ShowPanelValue(door_, kTurnRow, turn_.TurnCounter, 3);
      ShowJackpot(jackpot);
      break;
    }
    case Outcome::kJackpot:
      ShowOutcome(door_, OutcomeMessage::kJackpot, 3);
      turn_.CurrentPoints =
          ChangeJackpot("jackpot won, not collected", [&] { return jackpot_.Collect(); });
      ShowPanelValue(door_, kCurrentRow, turn_.CurrentPoints, kPointsWidth);
      // After a win the panel shows kJackpotFloor rather than a fresh read of the jackpot.
      ShowJackpot(kJackpotFloor);
      break;
    case Outcome::kOrdinary:
      if (result.tripled) {
        ShowOutcome(door_, OutcomeMessage::kTripled, 3);
        // The points are placed at column 42 after the tripled message and at column 32 after the
        // die-points message.
        ShowRollPoints(door_, result.roll_points, 42);
      } else {
        ShowOutcome(door_, OutcomeMessage::kDiePoints, 19);
        ShowRollPoints(door_, result.roll_points, 32);
      }
      ShowPanelValue(door_, kCurrentRow, turn_.CurrentPoints, kPointsWidth);
      break;
  }
}

// The values are drawn before saving, then compared with a snapshot after SaveTurnCount, which may
// bring in another node's turns or high score. A failed save returns false and ends the command
// loop.
bool GameSession::BankPoints() {
  BankTurn(turn_);
  ShowPanelValue(door_, kTurnRow, turn_.TurnCounter, 3);
  ShowPanelValue(door_, kCurrentRow, turn_.CurrentPoints, kPointsWidth);
  ShowPanelValue(door_, kHiScoreRow, turn_.HiScorePoints, kPointsWidth);
  const TurnState shown = turn_;
  RefreshScoreTable(false);
  if (!SaveTurnCount()) return false;
  // The same player on another node banked or played meanwhile: the panel shows what is
  // stored now.
  if (turn_.TurnCounter != shown.TurnCounter) {
    ShowPanelValue(door_, kTurnRow, turn_.TurnCounter, 3);
  }
  if (turn_.HiScorePoints != shown.HiScorePoints) {
    ShowPanelValue(door_, kHiScoreRow, turn_.HiScorePoints, kPointsWidth);
  }
  return true;
}

GameView GameSession::View() { return GameView{settings_, score_table_, player_file_}; }

void GameSession::EndOfPlay() {
  // A caller who timed out at the prompt, or whose time is used up, is not waited for again.
  door_.TimeAccounting();
  // A caller who timed out, or who has under two minutes left, gets no more pauses.
  if (timed_out_ || door_.info().MinutesLeftNow < 2) door_.SkipPauses = true;
  // The caller has chosen to leave (or has no turn left): the pages on the way out wait a
  // short while for a key, not the inactivity limit, so that a caller who hung up without the
  // BBS telling the door does not hold the node for minutes.
  door_.PauseLimitSeconds = kEndOfPlayPauseSeconds;
  door_.ClearScreen(0);
  RefreshScoreTable(false);
  if (settings_.InterBbsActive != 0) {
    if (hooks_.export_scores) hooks_.export_scores(door_, View());
    if (hooks_.show_standings) hooks_.show_standings(door_, View());
  } else if (hooks_.show_top_players) {
    hooks_.show_top_players(door_, View());
  }
  // The top-player bulletins are written whatever the inter-BBS setting.
  if (hooks_.write_top_bulletins) hooks_.write_top_bulletins(door_, View());
  door_.ClearScreen(0);
  door_.ExitDoor("Y");
}

}  // namespace klune
