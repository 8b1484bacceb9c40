#include "klune/game.h"

#include <gtest/gtest.h>

#include <random>

#include "klune/game_session.h"
#include "klune/jackpot.h"
#include "klune/lock_test_util.h"
#include "klune/play_screen.h"
#include "klune/player_record_test_util.h"
#include "platform/errors.h"
#include "testing/held_file_lock.h"
#include "testing/scoped_test_dir.h"
#include "testing/test_door.h"
#include "testing/virtual_terminal.h"

namespace klune {
namespace {

using testing_support::CallerKind;
using testing_support::ChosenRandom;
using testing_support::HeldFileLock;
using testing_support::ScopedTestDir;
using testing_support::TestDoor;

double JackpotInFile() { return DecodeJackpotRecord(ScopedTestDir::Read("Jackpot")).JackpotPoints; }

// A game on a test door in a fresh directory. The caller is JOHN DOE, security level 50, on
// 04-05-1994 at 13:45:10, with 60 minutes left.
class GameTest : public ::testing::Test {
 protected:
  explicit GameTest(CallerKind kind = CallerKind::kAnsiColor) : t(kind) {
    t.info().SecurityLevel = 50;
    t.info().UseRecordLocking = 1;
    lines = DefaultGameLines();
    lines[2] = "0";  // no carry-over unless a test asks for it
    hooks.update_hall_of_fame = [this](hatchway::Door&, const GameView& view,
                                       const std::vector<PlayerRecord>& old) {
      calls += "fame(" + std::to_string(old.size()) + "," +
               std::to_string(view.score_table.size()) + ")";
    };
    hooks.show_top_players = [this](hatchway::Door&, const GameView& view) {
      calls += "top(" + std::to_string(view.score_table.size()) + ")";
      last_table = view.score_table;
    };
    hooks.write_top_bulletins = [this](hatchway::Door&, const GameView&) { calls += "bull"; };
    hooks.export_scores = [this](hatchway::Door&, const GameView&) { calls += "export"; };
    hooks.show_standings = [this](hatchway::Door&, const GameView&) { calls += "stand"; };
  }

  void Line(int game_line, std::string text) { lines[static_cast<size_t>(game_line - 1)] = text; }

  // Keys of the caller, one at a time, the first after the ANSI detection is over.
  void Keys(const std::vector<std::string>& keys, int64_t first_after = 10000) {
    bool first = true;
    for (const std::string& k : keys) {
      t.line.Type(k, first ? first_after : 200);
      first = false;
    }
  }
  // Faces for the dice (the start-up seeding draws nothing from the generator).
  void Dice(const std::vector<Faces>& rolls) {
    std::vector<double> values;
    for (const Faces& f : rolls) {
      for (int face : f) values.push_back(ChosenRandom::Face(face));
    }
    random.Deal(values);
  }
  // Runs the whole game; true when it ended the door.
  bool Run() {
    t.door.SetConfigLines(lines, 0);
    return t.EndsDoor([&] { RunGame(t.door, random, hooks); });
  }
  // A session stepped by hand up to the command loop (settings, player, jackpot).
  GameSession& Session() {
    session = std::make_unique<GameSession>(t.door, random, hooks);
    session->LoadSettings(lines);
    return *session;
  }
  testing_support::VirtualTerminal& Screen() {
    term.Feed(t.line.TakeSent());
    return term;
  }

  ScopedTestDir dir;
  TestDoor t;
  ChosenRandom random;
  GameHooks hooks;
  std::vector<std::string> lines;
  std::string calls;
  ScoreTable last_table;
  std::unique_ptr<GameSession> session;
  testing_support::VirtualTerminal term;
};

TEST_F(GameTest, ScriptedSessionLeavesExactFiles) {
  Dice({{6, 6, 6}, {1, 2, 3}, {3, 7, 7}, {8, 8, 8}});
  // Instructions no; roll 54; roll 6; save 60; two KLUNES (jackpot 103); jackpot won (103);
  // save 163; quit.
  Keys({"N", "\r", "\r", "S", "\r", "\r", "S", "Q"});
  ASSERT_TRUE(Run());
  EXPECT_EQ(ScopedTestDir::Read("KLUNE.USR"),
            UsrBytes({PlayerRecordOf("JOHN DOE", "04", 163, 1, "04-05-94", 4)}));
  EXPECT_EQ(ScopedTestDir::Read("Jackpot"), EncodeJackpotRecord(JackpotRecord{100, {}}));
  EXPECT_EQ(calls, "top(1)bull");
  ASSERT_EQ(last_table.size(), 1u);
  EXPECT_EQ(last_table.Scores[0], 163);
  EXPECT_NE(t.line.sent().find("Thank you for using"), std::string::npos);
  // Seeded once, from the system's entropy, never from the clock.
  EXPECT_EQ(random.system_seedings(), 1);
  EXPECT_TRUE(random.seeds().empty());
}

TEST_F(GameTest, TitleAndInstructionsPrompt) {
  Keys({"X"}, 10000);  // not Y or N: the prompt comes again, then the caller is silent
  ASSERT_TRUE(Run());
  std::string sent = t.line.sent();
  size_t second_prompt = sent.find("Want Instructions?", sent.find("Want Instructions?") + 1);
  ASSERT_NE(second_prompt, std::string::npos);
  term.Feed(sent.substr(0, sent.find("> ", second_prompt) + 2));
  SCOPED_TRACE(term.Dump());
  EXPECT_EQ(term.RowText(7).substr(31, 15), "K L U N E  Dice");
  EXPECT_EQ(term.Fg(7, 33), 10);
  EXPECT_TRUE(term.Contains(" Inter-BBS   Capable "));
  EXPECT_EQ(term.Fg(11, 36), 14);  // the marked words in yellow
  EXPECT_EQ(term.Bg(11, 36), 1);
  EXPECT_EQ(term.RowText(16).substr(23, 31), "Version: 1.5     Date: 09/28/93");
  EXPECT_EQ(term.Fg(16, 24), 2);
  EXPECT_EQ(term.Fg(16, 33), 15);
  EXPECT_TRUE(term.Contains(" Want Instructions? <y/n> "));
  EXPECT_EQ(term.Bg(22, 30), 7);
  EXPECT_EQ(term.Fg(22, 30), 0);
  // The first key is echoed in black, so the answer does not show.
  EXPECT_NE(sent.find("\x1b[0;30;40mX"), std::string::npos);
  // The silence at the prompt ran into the idle time-out (180 s) and ended play.
  EXPECT_EQ(calls, "top(1)bull");
  EXPECT_FALSE(std::filesystem::exists("Jackpot"));
}

TEST_F(GameTest, LaterKeysAreEchoedInBrightWhite) {
  Keys({"N", "Z", "Q"});
  ASSERT_TRUE(Run());
  EXPECT_NE(t.line.sent().find("\x1b[1;37;40mZ"), std::string::npos);
  EXPECT_EQ(JackpotInFile(), 100);  // first use: the floor
}

TEST_F(GameTest, OutcomeTableAgainstTheFiles) {
  struct Case {
    Faces faces;
    int turn;
    double current, hi, jackpot, stored_hi;
    const char* message;
  } cases[] = {
      {{7, 7, 7}, 4, 0, 0, 620, 0, " 3 KLUNES Encountered - Lose 1 Turn - Lose ALL"},
      {{3, 7, 7}, 4, 0, 100, 523, 100, " 2 KLUNES Encountered - Lose 1 Turn - Lose Current"},
      {{7, 3, 7}, 4, 0, 100, 523, 100, " 2 KLUNES Encountered"},
      {{8, 7, 7}, 4, 0, 100, 520, 100, " 2 KLUNES Encountered"},
      {{7, 8, 8}, 4, 20, 100, 500, 100, " 1 KLUNE Encountered - Lose 1 Turn - No Points "},
      {{4, 5, 7}, 4, 20, 100, 509, 100, " 1 KLUNE Encountered"},
      {{8, 8, 8}, 3, 500, 100, 100, 100, " CONGRATULATIONS! You Have Won The J A C K P O T !"},
      {{8, 8, 3}, 3, 23, 100, 500, 100, " Die Points = 3 "},
      {{6, 6, 6}, 3, 74, 100, 500, 100, " Die Point Total TRIPLED!  Die Points = 54 "},
      {{2, 2, 8}, 3, 24, 100, 500, 100, " Die Points = 4 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.faces[0] << c.faces[1] << c.faces[2]);
    ScopedTestDir case_dir;
    ScopedTestDir::Write("KLUNE.USR",
                         UsrBytes({PlayerRecordOf("JOHN DOE", "04", 100, 1, "04-05-94", 2)}));
    ScopedTestDir::Write("Jackpot", EncodeJackpotRecord(JackpotRecord{500, {}}));
    GameSession& s = Session();
    ASSERT_TRUE(s.FindPlayer());
    s.turn() = TurnState{3, 20, 100};
    s.jackpot().Open();
    random.Deal({ChosenRandom::Face(c.faces[0]), ChosenRandom::Face(c.faces[1]),
                 ChosenRandom::Face(c.faces[2])});
    t.line.TakeSent();
    s.RollDice();
    s.ScoreRoll();
    EXPECT_EQ(s.turn().TurnCounter, c.turn);
    EXPECT_EQ(s.turn().CurrentPoints, c.current);
    EXPECT_EQ(s.turn().HiScorePoints, c.hi);
    EXPECT_EQ(JackpotInFile(), c.jackpot);
    EXPECT_EQ(PlayerFile().Read(1)->HiScore, c.stored_hi);
    testing_support::VirtualTerminal screen;
    screen.Feed(t.line.TakeSent());
    EXPECT_TRUE(screen.Contains(c.message)) << screen.Dump();
    bool jackpot_changed = c.turn == 4 || c.faces == Faces{8, 8, 8};
    if (jackpot_changed) {
      EXPECT_EQ(screen.RowText(12).substr(71, 7), FormatPoints(c.jackpot, 7));
    }
    EXPECT_EQ(screen.RowText(8).substr(4, 10), (*FacePicture(c.faces[0]))[0].substr(0, 10));
  }
}

// ---- admission and the daily turn limit ----------------------------------------------------

TEST_F(GameTest, NewPlayerWithOneTurnPlaysItThenMaximumTurns) {
  Line(2, "1");
  Dice({{1, 2, 3}});
  Keys({"N", "\r", "S"});
  ASSERT_TRUE(Run());
  EXPECT_EQ(ScopedTestDir::Read("KLUNE.USR"),
            UsrBytes({PlayerRecordOf("JOHN DOE", "04", 6, 1, "04-05-94", 2)}));
  std::string sent = t.line.sent();
  size_t box = sent.find("You have  played");
  ASSERT_NE(box, std::string::npos);
  term.Feed(sent.substr(0, sent.find("programs or participate") + 50));
  EXPECT_EQ(term.RowText(10).substr(17, 44), " (  1)  for today. You can play again tomorr");
  EXPECT_EQ(term.Bg(10, 20), 1);
  EXPECT_EQ(calls, "top(1)bull");
}

TEST_F(GameTest, SameDayWithoutTurnsLeftWritesNothing) {
  std::string before = UsrBytes({PlayerRecordOf("JOHN DOE", "04", 70, 3, "04-05-94", 10)});
  ScopedTestDir::Write("KLUNE.USR", before);
  ASSERT_TRUE(Run());
  EXPECT_NE(t.line.sent().find("( 10)  for today"), std::string::npos);
  EXPECT_EQ(ScopedTestDir::Read("KLUNE.USR"), before);
  EXPECT_EQ(calls, "top(1)bull");
}

TEST_F(GameTest, Admissions) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::string>> lines;
    int security;
    bool sysop;
    PlayerRecord before;
    bool admitted;
    PlayerRecord after;
    int allowance;
    const char* text;
  } cases[] = {
      {"second entry the same day",
       {},
       50,
       false,
       PlayerRecordOf("John Doe", "04", 70, 3, "04-05-94", 4),
       true,
       PlayerRecordOf("John Doe", "04", 70, 4, "04-05-94", 5),
       10,
       "10"},
      {"a new day",
       {},
       50,
       false,
       PlayerRecordOf("JOHN DOE", "04", 70, 3, "04-04-94", 4),
       true,
       PlayerRecordOf("JOHN DOE", "04", 70, 4, "04-05-94", 1),
       10,
       "10"},
      {"carry-over capped",
       {{2, "5"}, {3, "3"}},
       50,
       false,
       PlayerRecordOf("JOHN DOE", "04", 0, 4, "04-04-94", 5),
       true,
       PlayerRecordOf("JOHN DOE", "04", 0, 5, "04-05-94", 1),
       20,
       "20"},
      {"carry-over below the cap",
       {{2, "5"}, {3, "27"}},
       50,
       false,
       PlayerRecordOf("JOHN DOE", "04", 0, 4, "04-04-94", 5),
       true,
       PlayerRecordOf("JOHN DOE", "04", 0, 5, "04-05-94", 1),
       22,
       "22"},
      {"level table",
       {{13, "100=12/30"}},
       100,
       false,
       PlayerRecordOf("JOHN DOE", "04", 0, 1, "04-05-94", 10),
       true,
       PlayerRecordOf("JOHN DOE", "04", 0, 2, "04-05-94", 11),
       12,
       "12"},
      {"level entry 00 turns skipped",
       {{13, "100=00/30"}},
       100,
       false,
       PlayerRecordOf("JOHN DOE", "04", 0, 1, "04-05-94", 10),
       false,
       PlayerRecordOf("JOHN DOE", "04", 0, 1, "04-05-94", 10),
       10,
       "10"},
      {"sysop unlimited",
       {{3, "5"}},
       50,
       true,
       PlayerRecordOf("JOHN DOE", "04", 0, 9, "04-05-94", 10),
       true,
       PlayerRecordOf("JOHN DOE", "04", 0, 10, "04-05-94", 11),
       999,
       "999"},
      {"monthly reset N keeps another month and no carry-over",
       {{3, "5"}, {11, "n"}},
       50,
       false,
       PlayerRecordOf("JOHN DOE", "03", 8, 3, "03-30-94", 2),
       true,
       PlayerRecordOf("JOHN DOE", "03", 8, 4, "04-05-94", 1),
       10,
       "10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTestDir case_dir;
    lines = DefaultGameLines();
    lines[2] = "0";
    for (auto& [n, text] : c.lines) Line(n, text);
    t.info().SecurityLevel = c.security;
    t.info().SysopCaller = c.sysop ? 1 : 0;
    ScopedTestDir::Write("KLUNE.USR",
                         UsrBytes({PlayerRecordOf("ANN", "04", 5, 1, "04-01-94", 1), c.before}));
    GameSession& s = Session();
    EXPECT_EQ(s.FindPlayer(), c.admitted);
    EXPECT_EQ(s.turn_allowance(), c.allowance);
    EXPECT_EQ(s.allowance_text(), c.text);
    EXPECT_EQ(s.caller_record_number(), 2);
    EXPECT_EQ(ScopedTestDir::Read("KLUNE.USR"),
              UsrBytes({PlayerRecordOf("ANN", "04", 5, 1, "04-01-94", 1), c.after}));
  }
}

TEST_F(GameTest, GameMinutesFromSecurityLevelZero) {
  t.info().SecurityLevel = 0;
  t.info().TimeLeftMinutes = 47;
  Line(10, "5");
  GameSession& s = Session();
  EXPECT_EQ(s.limits().GameMinutes, 47);
}

TEST_F(GameTest, FirstEntryOfANewMonthRunsTheMaintenance) {
  ScopedTestDir::Write("KLUNE.USR",
                       UsrBytes({PlayerRecordOf("ANN", "03", 50, 4, "03-31-94", 2),
                                 PlayerRecordOf("JOHN DOE", "03", 90, 2, "03-30-94", 1)}));
  GameSession& s = Session();
  ASSERT_TRUE(s.FindPlayer());
  EXPECT_EQ(calls, "fame(2,2)");
  EXPECT_EQ(ScopedTestDir::Read("KLUNE.USR"),
            UsrBytes({PlayerRecordOf("JOHN DOE", "04", 0, 1, "04-05-94", 1)}));
  EXPECT_EQ(s.caller_record_number(), 1);
  EXPECT_EQ(s.turn().HiScorePoints, 0);
  EXPECT_TRUE(Screen().Contains("Performing Monthly Hall of Fame Maintenance"));
  EXPECT_GE(t.clock.waited_millis(), 3000);
}

TEST_F(GameTest, DamagedPlayerFileNeverHarmsAnotherRecord) {
  std::string ann = EncodePlayerRecord(PlayerRecordOf("ANN", "04", 5, 1, "04-01-94", 1));
  std::string junk(kPlayerRecordSize, '\xFF');
  junk.replace(0, 2, "04");  // month of this month, the rest garbage
  ScopedTestDir::Write("KLUNE.USR", ann + junk + "PIECE");
  Dice({{2, 2, 2}});
  Keys({"N", "\r", "S", "Q"});
  ASSERT_TRUE(Run());
  EXPECT_EQ(
      ScopedTestDir::Read("KLUNE.USR"),
      ann + junk + EncodePlayerRecord(PlayerRecordOf("JOHN DOE", "04", 18, 1, "04-05-94", 2)));
}

TEST_F(GameTest, DamagedFirstRecordDoesNotPassForLastMonth) {
  std::string junk(kPlayerRecordSize, '\xFF');
  std::string bob = EncodePlayerRecord(PlayerRecordOf("BOB", "04", 33, 2, "04-04-94", 3));
  ScopedTestDir::Write("KLUNE.USR", junk + bob);
  GameSession& s = Session();
  ASSERT_TRUE(s.FindPlayer());
  EXPECT_EQ(calls, "");
  EXPECT_EQ(ScopedTestDir::Read("KLUNE.USR"),
            junk + bob + EncodePlayerRecord(PlayerRecordOf("JOHN DOE", "04", 0, 1, "04-05-94", 1)));
}

TEST_F(GameTest, DamagedJackpotShowsTheFloor) {
  ScopedTestDir::Write("Jackpot", std::string(3, '\xFF'));
  Keys({"N", "Q"});
  ASSERT_TRUE(Run());
  EXPECT_EQ(ScopedTestDir::Read("Jackpot"), EncodeJackpotRecord(JackpotRecord{100, {}}));
  EXPECT_NE(t.line.sent().find("    100"), std::string::npos);
}

// ---- the command loop -------------------------------------------------------------------

TEST_F(GameTest, RefreshRedrawsTheLastRoll) {
  Dice({{4, 7, 8}});
  Keys({"N", "\r", "R", "Q"});
  ASSERT_TRUE(Run());
  std::string sent = t.line.sent();
  // The screen up to the end of play (its first clear): after R the frames hold the faces.
  size_t end_clear = sent.rfind("\x1b[2J", sent.rfind("\x1b[2J") - 1);
  size_t refresh_clear = sent.rfind("\x1b[2J", end_clear - 1);
  term.Feed(sent.substr(refresh_clear, end_clear - refresh_clear));
  SCOPED_TRACE(term.Dump());
  EXPECT_EQ(term.RowText(8).substr(4, 10), (*FacePicture(4))[0]);
  EXPECT_EQ(term.RowText(8).substr(21, 10), " K L U N E");
  EXPECT_EQ(term.RowText(8).substr(38, 11), "  JACKPOT  ");
  EXPECT_EQ(term.RowText(6).substr(71, 3), "  2");
}

TEST_F(GameTest, KeysOfTheLoop) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::string>> lines;
    std::vector<std::string> keys;
    const char* calls;
    int turns_today;
  } cases[] = {
      {"unknown key does nothing", {}, {"N", "Z", "Q"}, "top(1)bull", 1},
      {"rules then quit", {}, {"N", "U", "\r", "Q"}, "top(1)bull", 1},
      {"top scores", {}, {"N", "T", "Q"}, "top(1)top(1)bull", 1},
      {"inter-BBS standings", {{28, "001"}}, {"N", "T", "Q"}, "exportstandexportstandbull", 1},
      {"instructions", {}, {"N", "H", "\r", "Q"}, "top(1)bull", 1},
      {"silence ends play", {}, {"N"}, "top(1)bull", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTestDir case_dir;
    TestDoor door;
    door.info().SecurityLevel = 50;
    lines = DefaultGameLines();
    for (auto& [n, text] : c.lines) Line(n, text);
    calls.clear();
    bool first = true;
    for (const std::string& k : c.keys) {
      door.line.Type(k, first ? 10000 : 200);
      first = false;
    }
    door.door.SetConfigLines(lines, 0);
    ChosenRandom dice;
    EXPECT_TRUE(door.EndsDoor([&] { RunGame(door.door, dice, hooks); }));
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(PlayerFile().Read(1)->TurnsToday, c.turns_today);
  }
}

TEST_F(GameTest, KluneOnTheLastTurnEndsPlay) {
  Line(2, "2");
  Dice({{7, 1, 1}, {7, 1, 1}});
  Keys({"N", "\r", "\r", "\r"});
  ASSERT_TRUE(Run());
  EXPECT_NE(t.line.sent().find("(  2)  for today"), std::string::npos);
  EXPECT_EQ(PlayerFile().Read(1)->TurnsToday, 3);
  EXPECT_EQ(JackpotInFile(), 104);
}

// The list at the end of play pauses with PressEnter. After the prompt timed out (the caller
// is gone) the pause goes by at once and the bulletins are still written; after a quit it
// waits for the caller, up to the end-of-play limit of 20 seconds.
class EndOfPlayPauseTest : public GameTest {
 protected:
  EndOfPlayPauseTest() {
    hooks.show_top_players = [this](hatchway::Door& door, const GameView&) {
      const int64_t before = t.clock.MonotonicMillis();
      door.PressEnter();
      paused = t.clock.MonotonicMillis() - before;
      calls += "top";
    };
  }
  int64_t paused = -1;  // how long the pause in the list waited
};

TEST_F(EndOfPlayPauseTest, AfterATimeOutTheListWaitsForNoKey) {
  Keys({"N"});
  ASSERT_TRUE(Run());
  EXPECT_EQ(calls, "topbull");
  EXPECT_TRUE(t.door.SkipPauses);
  EXPECT_EQ(paused, 0);
  EXPECT_NE(t.line.sent().find("Thank you for using"), std::string::npos);
}

TEST_F(EndOfPlayPauseTest, AfterAQuitTheListWaitsForTheCaller) {
  Keys({"N", "Q"});
  t.line.Type("\r", 25000);  // Enter 15 seconds after the Q
  ASSERT_TRUE(Run());
  EXPECT_EQ(calls, "topbull");
  EXPECT_FALSE(t.door.SkipPauses);
  EXPECT_GE(paused, 14000);
}

TEST_F(GameTest, GameTimeUsedUp) {
  Line(10, "1");
  Keys({"N"}, 70000);
  ASSERT_TRUE(Run());
  EXPECT_NE(t.line.sent().find(" Your  Game  Time  Has  Expired ! "), std::string::npos);
  EXPECT_EQ(calls, "");  // the score lists are not touched on this path
  EXPECT_FALSE(std::filesystem::exists("Jackpot"));
}

TEST_F(GameTest, BlackoutRefusesBeforeThePlayerFile) {
  Line(23, "1300/1400");
  Keys({"\r"});
  ASSERT_TRUE(Run());
  EXPECT_NE(t.line.sent().find("Between  13:00 and 14:00"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists("KLUNE.USR"));
}

// ---- configuration -------------------------------------------------------------------------

TEST_F(GameTest, ShortConfigurationIsInputPastEnd) {
  lines.resize(27);
  t.door.SetConfigLines(lines, 0);
  try {
    RunGame(t.door, random, hooks);
    FAIL() << "returned";
  } catch (const platform::RuntimeError& e) {
    EXPECT_EQ(e.code(), 62);
  }
  EXPECT_FALSE(t.door.HasConfigFile());
}

TEST_F(GameTest, NoConfigurationFileUsesTheSampleSettings) {
  std::string top_file;
  int idle = 0;
  hooks.write_top_bulletins = [&](hatchway::Door&, const GameView& view) {
    top_file = view.settings.TopBulletinFile;
    idle = view.settings.IdleTimeout;
  };
  Keys({"N", "Q"});
  ASSERT_FALSE(t.door.HasConfigFile());
  EXPECT_TRUE(t.EndsDoor([&] { RunGame(t.door, random, hooks); }));
  EXPECT_EQ(top_file, "KLUNETOP.ASC");
  EXPECT_EQ(idle, 180);
  EXPECT_NE(t.line.sent().find("10"), std::string::npos);
}

TEST_F(GameTest, ConfigurationLinesReadAfterTheFrameworkLines) {
  std::vector<std::string> file = {"DOOR.SYS", "BBS", "Sam", "Sysop"};
  for (std::string l : lines) file.push_back(l + "\r");
  t.door.SetConfigLines(file, 4);
  EXPECT_EQ(ReadGameLines(t.door), lines);
  EXPECT_FALSE(t.door.HasConfigFile());
}

class PlainCallerGameTest : public GameTest {
 protected:
  PlainCallerGameTest() : GameTest(CallerKind::kPlain) {}
};

TEST_F(PlainCallerGameTest, NoAnsiAndReturnToTheBbs) {
  Keys({"r"});
  ASSERT_TRUE(Run());
  std::string sent = t.line.sent();
  EXPECT_NE(sent.find("I was not able to detect the use of ANSI.\r\n"
                      "You will need ANSI to play this Door!\r\n"),
            std::string::npos);
  EXPECT_NE(sent.find("Want to (C)ontinue or (R)eturn to BBS?"), std::string::npos);
  EXPECT_EQ(sent.find("Thank you"), std::string::npos);  // a silent return
  EXPECT_FALSE(std::filesystem::exists("KLUNE.USR"));
}

TEST_F(PlainCallerGameTest, NoAnsiButContinue) {
  Keys({"C", "N", "Q"});
  ASSERT_TRUE(Run());
  EXPECT_EQ(t.info().AnsiTerminal, -1);
  EXPECT_TRUE(std::filesystem::exists("KLUNE.USR"));
}

// ---- locks another program holds ------------------------------------------------------------

// The caller's record as the admission of the fixture's day leaves it: one more play, turn 3.
PlayerRecord AdmittedJohn() { return PlayerRecordOf("JOHN DOE", "04", 100, 2, "04-05-94", 3); }

class LockedGameTest : public GameTest {
 protected:
  LockedGameTest() {
    ScopedTestDir::Write("KLUNE.USR",
                         UsrBytes({PlayerRecordOf("JOHN DOE", "04", 100, 1, "04-05-94", 2)}));
    t.door.write_back_drop_file = [this] { ++write_backs; };
    hooks.show_top_players = [this](hatchway::Door&, const GameView&) {
      if (take_after == 0) {
        Take();
      } else {
        t.clock.At(t.clock.MonotonicMillis() + take_after, [this] { Take(); });
      }
      if (!key_after_top.empty()) t.line.Type(key_after_top, 5000);
    };
  }
  void Take() {
    reader = std::make_unique<HeldFileLock>(locked_file, F_RDLCK);
    lock_taken_at = t.clock.MonotonicMillis();
    if (release_after >= 0) {
      t.clock.At(lock_taken_at + release_after, [this] { reader->Release(); });
    }
  }
  // A roll of 54, then T: while the top players show, a reader takes KLUNE.USR; then Save.
  void RollTopSave() {
    Dice({{6, 6, 6}});
    Keys({"N", "\r", "T", "S"});
  }
  int write_backs = 0;
  std::unique_ptr<HeldFileLock> reader;
  int64_t lock_taken_at = -1;
  int64_t release_after = -1;  // never
  std::string locked_file = "KLUNE.USR";
  int64_t take_after = 0;     // after the T, while the door waits for the next key
  std::string key_after_top;  // typed 5 seconds after the top players showed
};

TEST_F(LockedGameTest, PlayerFileLockedAtStartUpEndsWithTheGameBusy) {
  const std::string before = ScopedTestDir::Read("KLUNE.USR");
  HeldFileLock backup("KLUNE.USR", F_RDLCK);
  ASSERT_TRUE(backup.held());
  Keys({"N"});
  ASSERT_TRUE(Run());
  EXPECT_EQ(write_backs, 1);
  EXPECT_EQ(ScopedTestDir::Read("KLUNE.USR"), before);
  EXPECT_EQ(calls, "");  // no end-of-play steps: they would wait for the same lock
  const std::string sent = t.line.sent();
  const size_t notice = sent.find("- One Moment Please -");
  ASSERT_NE(notice, std::string::npos);
  EXPECT_NE(sent.find("The game is busy. Please try again in a few minutes.", notice),
            std::string::npos);
  EXPECT_EQ(sent.find("Want Instructions?"), std::string::npos);
  ExpectLockGivenUpLog(ScopedTestDir::Read("HATCHW.ERR"), 1302, "04-05-1994",
                       "Hatchway: KLUNE.USR locked by another process; caller JOHN DOE not "
                       "admitted, nothing stored");
}

TEST_F(LockedGameTest, LockNeverFreeMidGameLogsWhatWasNotSaved) {
  RollTopSave();
  ASSERT_TRUE(Run());
  ASSERT_GE(lock_taken_at, 0);
  EXPECT_EQ(write_backs, 1);
  // What was stored before stays: the entry of the day, nothing of the Save.
  EXPECT_EQ(ScopedTestDir::Read("KLUNE.USR"), UsrBytes({AdmittedJohn()}));
  EXPECT_EQ(calls, "");  // the top-players hook took the lock; nothing after it ran
  // The wait lasted its bound, 15 seconds, and not much more (the S came 200 ms after T).
  EXPECT_GE(t.clock.MonotonicMillis() - lock_taken_at, 15000);
  EXPECT_LE(t.clock.MonotonicMillis() - lock_taken_at, 15000 + 200 + 3000 + 100);
  EXPECT_NE(t.line.sent().find("The game's files are busy. Your game ends here."),
            std::string::npos);
  ExpectLockGivenUpLog(ScopedTestDir::Read("HATCHW.ERR"), 1303, "04-05-1994",
                       "Hatchway: KLUNE.USR locked by another process; not saved: player JOHN "
                       "DOE, points 54, turns 1");
}

TEST_F(LockedGameTest, JackpotLockedAtAKluneLogsTheJackpotChange) {
  // A roll of 54; T; while the door waits for the next key, the jackpot is locked; two KLUNEs
  // take the 54 and the 3 pips into the jackpot.
  locked_file = "Jackpot";
  take_after = 100;
  Dice({{6, 6, 6}, {3, 7, 7}});
  Keys({"N", "\r", "T"});
  key_after_top = "\r";
  ASSERT_TRUE(Run());
  ASSERT_GE(lock_taken_at, 0);
  EXPECT_EQ(write_backs, 1);
  EXPECT_EQ(JackpotInFile(), 100);  // as it was when the lock was taken
  // The ended turn was not counted in the record either: play ended at the jackpot.
  EXPECT_EQ(ScopedTestDir::Read("KLUNE.USR"), UsrBytes({AdmittedJohn()}));
  ExpectLockGivenUpLog(ScopedTestDir::Read("HATCHW.ERR"), 1402, "04-05-1994",
                       "Hatchway: Jackpot locked by another process; not saved: player JOHN "
                       "DOE, points 0, turns 1, jackpot +57");
}

// Three KLUNEs move the banked points out of the record and into the jackpot. A lock of
// either file that never comes leaves both as they were: the points are never in both places
// (nor in neither), and the log says what was not done.
TEST_F(LockedGameTest, ThreeKlunesGivenUpChangeNeitherTheRecordNorTheJackpot) {
  struct Case {
    const char* file;
    int location;
  } cases[] = {{"KLUNE.USR", 1303}, {"Jackpot", 1402}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ScopedTestDir case_dir;
    ScopedTestDir::Write("KLUNE.USR",
                         UsrBytes({PlayerRecordOf("JOHN DOE", "04", 100, 1, "04-05-94", 2)}));
    std::filesystem::remove("HATCHW.ERR");
    t.line.TakeSent();
    write_backs = 0;
    calls.clear();
    // A roll of 54; T; while the door waits for the next key the file is locked for good;
    // three KLUNEs would take the 100 banked points and the 54 into the jackpot.
    locked_file = c.file;
    take_after = 100;
    key_after_top = "\r";
    Dice({{6, 6, 6}, {7, 7, 7}});
    Keys({"N", "\r", "T"});
    ASSERT_TRUE(Run());
    ASSERT_GE(lock_taken_at, 0);
    EXPECT_EQ(write_backs, 1);
    EXPECT_EQ(JackpotInFile(), 100);
    EXPECT_EQ(ScopedTestDir::Read("KLUNE.USR"), UsrBytes({AdmittedJohn()}));
    ExpectLockGivenUpLog(ScopedTestDir::Read("HATCHW.ERR"), c.location, "04-05-1994",
                         std::string("Hatchway: ") + c.file +
                             " locked by another process; not saved: player JOHN DOE, points "
                             "0, turns 1, three KLUNEs: jackpot +154 and 100 banked points out "
                             "of KLUNE.USR, neither done");
    reader.reset();
  }
}

TEST_F(LockedGameTest, LockFreedWithinTheWaitLosesNothing) {
  release_after = 14000;
  RollTopSave();
  ASSERT_TRUE(Run());
  ASSERT_GE(lock_taken_at, 0);
  EXPECT_EQ(write_backs, 1);
  // The Save went in once the lock was free: 100 + 54 banked, the turn ended (turn 4).
  EXPECT_EQ(ScopedTestDir::Read("KLUNE.USR"),
            UsrBytes({PlayerRecordOf("JOHN DOE", "04", 154, 2, "04-05-94", 4)}));
  EXPECT_EQ(calls, "bull");  // play went on to its normal end
  EXPECT_FALSE(std::filesystem::exists("HATCHW.ERR"));
  // The caller saw the door waiting, and the notice went again once the wait was over.
  const std::string sent = t.line.sent();
  const size_t notice = sent.find("- One Moment Please -");
  ASSERT_NE(notice, std::string::npos);
  term.Feed(sent.substr(0, sent.find("\x1b[2J", notice)));
  SCOPED_TRACE(term.Dump());
  EXPECT_FALSE(term.Contains("One Moment Please"));
  EXPECT_EQ(sent.find("busy"), std::string::npos);
}

TEST_F(LockedGameTest, HangUpWhileWaitingForALockEndsWithinASecond) {
  HeldFileLock backup("KLUNE.USR", F_RDLCK);
  constexpr int64_t kHangUpAt = 8000;  // the wait began after the ANSI check, a few seconds in
  t.clock.At(kHangUpAt, [this] { t.line.HangUp(); });
  int64_t ended_at = -1;
  t.door.write_back_drop_file = [&] {
    ++write_backs;
    ended_at = t.clock.MonotonicMillis();
  };
  const std::string before = ScopedTestDir::Read("KLUNE.USR");
  ASSERT_TRUE(Run());
  EXPECT_EQ(write_backs, 1);
  EXPECT_GE(ended_at, kHangUpAt);
  EXPECT_LE(ended_at, kHangUpAt + 1000);
  EXPECT_NE(t.line.sent().find("- One Moment Please -"), std::string::npos);
  EXPECT_EQ(t.line.sent().find("busy"), std::string::npos);
  EXPECT_EQ(ScopedTestDir::Read("KLUNE.USR"), before);
  EXPECT_FALSE(std::filesystem::exists("HATCHW.ERR"));  // a hang-up is not an error
}

// A caller whose hang-up the BBS never signals: the pages after Q wait 20 seconds for a key,
// then go by as if one was pressed (a list page as if E left it, the pauses after it at once);
// a page shown during play still waits for the caller as long as the caller may idle.
TEST_F(GameTest, PagesAfterQuittingWaitTwentySecondsForAKey) {
  struct Page {
    int64_t shown_at;
    std::string list_answer;  // what the list's pause returned
    int64_t answered_at;
  };
  std::vector<Page> pages;
  hooks.show_top_players = [&](hatchway::Door& door, const GameView&) {
    Page page{t.clock.MonotonicMillis(), "", -1};
    door.PressEnterOrExit();  // a full page of the list
    page.list_answer = door.InputText;
    page.answered_at = t.clock.MonotonicMillis();
    door.PressEnter();  // the pause at the list's end, as the real list has
    pages.push_back(page);
  };
  int64_t ended_at = -1;
  t.door.write_back_drop_file = [&] { ended_at = t.clock.MonotonicMillis(); };
  t.line.Type("N", 10000);
  t.line.Type("T");
  // During play the caller reads the list for a minute, then goes on past both pauses.
  t.line.Type("\r", 70000);
  t.line.Type("\r");
  t.line.Type("Q");
  ASSERT_TRUE(Run());
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].list_answer, "");  // Enter, after the minute
  EXPECT_GE(pages[0].answered_at, 70000);
  // After Q: nothing comes, and the list's pause ends on its own after 20 seconds.
  EXPECT_EQ(pages[1].list_answer, "E");
  EXPECT_GE(pages[1].answered_at - pages[1].shown_at, 20000);
  EXPECT_LE(pages[1].answered_at - pages[1].shown_at, 22000);
  // The pause after it, and every later one, goes by at once: the door ends.
  EXPECT_LE(ended_at - pages[1].answered_at, 1000);
  EXPECT_NE(t.line.sent().find("Thank you for using"), std::string::npos);
}

// Calls of rolls and saves on a fake clock with locks of KLUNE.USR (the caller's record or the
// whole file) and of the jackpot taken at random moments: held when a step begins or taken
// while the door waits for another lock, let go after a random time or never. Every step
// either changes the points stored (the banked points in KLUNE.USR plus the jackpot) by
// exactly what its rule says, or, when a wait is given up, by nothing or by all of it: a
// give-up never stores points twice and never drops them. A call that gave up ends, as the
// door does, and the next call goes on from the files.
TEST_F(GameTest, LocksAtRandomMomentsNeverCreateOrLosePoints) {
  Line(2, "999");  // turns enough for every call of the day
  constexpr unsigned kSeed = 28031993;
  std::mt19937 rng(kSeed);
  SCOPED_TRACE("seed " + std::to_string(kSeed));
  auto chance = [&rng](int percent) {
    return std::uniform_int_distribution<int>(0, 99)(rng) < percent;
  };
  auto below = [&rng](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  auto stored = [] {
    double points = JackpotInFile();
    const std::string usr = ScopedTestDir::Read("KLUNE.USR");
    for (size_t at = 0; at + kPlayerRecordSize <= usr.size(); at += kPlayerRecordSize) {
      points += DecodePlayerRecord(std::string_view(usr).substr(at, kPlayerRecordSize)).HiScore;
    }
    return points;
  };
  auto random_faces = [&]() -> Faces {
    const int kind = below(100);
    if (kind < 20) return {7, 7, 7};
    if (kind < 30) return {7, 7, 1 + below(6)};
    if (kind < 40) return {7, 1 + below(6), 8};
    if (kind < 43) return {8, 8, 8};
    return {1 + below(6), 1 + below(6), 1 + below(6)};
  };
  // Another player's record first, so the caller's record lock is not the whole file's.
  ScopedTestDir::Write("KLUNE.USR",
                       UsrBytes({PlayerRecordOf("ANN LEE", "04", 500, 1, "04-05-94", 0)}));
  int give_ups = 0, three_klune_give_ups = 0, waited_and_done = 0, steps = 0;
  for (int call = 0; call < 60; ++call) {
    TestDoor door;
    door.info().SecurityLevel = 50;
    GameSession s(door.door, random, hooks);
    s.LoadSettings(lines);
    ASSERT_TRUE(s.FindPlayer());
    ASSERT_GT(s.turn_allowance(), 500);
    s.jackpot().Open();
    struct Locks {
      int step = -1;
      std::vector<std::unique_ptr<HeldFileLock>> held;
    } locks;
    for (int step = 0; step < 40; ++step) {
      ++steps;
      const bool save = chance(30);
      const Faces faces = random_faces();
      // The stored change the step makes when it is done.
      const TurnState before_state = s.turn();
      const double jackpot_before = JackpotInFile();
      double full = before_state.CurrentPoints;  // a save banks the turn's points
      bool three_klunes = false;
      if (!save) {
        TurnState copy = before_state;
        const RollResult result = ScoreFaces(faces, copy);
        three_klunes = result.outcome == Outcome::kThreeKlunes;
        full = result.outcome == Outcome::kJackpot ? kJackpotFloor - jackpot_before
               : three_klunes                      ? result.jackpot_add - before_state.HiScorePoints
                                                   : result.jackpot_add;
      }
      // The locks of this step. What the clock still holds for a step that is over does
      // nothing.
      const int64_t now = door.clock.MonotonicMillis();
      const off_t record_at =
          static_cast<off_t>(s.caller_record_number() - 1) * static_cast<off_t>(kPlayerRecordSize);
      locks.step = steps;
      auto take = [&locks, &door, record_at, step = steps](int which, int64_t release_after) {
        if (locks.step != step) return;
        locks.held.push_back(
            which == 0   ? std::make_unique<HeldFileLock>("Jackpot", F_WRLCK, 0, 58)
            : which == 1 ? std::make_unique<HeldFileLock>("KLUNE.USR", F_RDLCK, record_at,
                                                          static_cast<off_t>(kPlayerRecordSize))
                         : std::make_unique<HeldFileLock>("KLUNE.USR", F_RDLCK));
        HeldFileLock* lock = locks.held.back().get();
        if (release_after < 0) return;
        door.clock.At(door.clock.MonotonicMillis() + release_after, [&locks, lock, step] {
          if (locks.step == step) lock->Release();
        });
      };
      auto release_time = [&] { return chance(50) ? -1 : int64_t{below(20000)}; };
      if (chance(35)) take(below(3), release_time());
      if (chance(35)) {
        const int which = below(3);
        const int64_t release = release_time();
        door.clock.At(now + below(16000), [take, which, release] { take(which, release); });
      }
      const double stored_before = stored();
      bool gave_up = false;
      try {
        if (save) {
          ASSERT_TRUE(s.BankPoints());
        } else {
          s.shown_faces() = faces;
          s.ScoreRoll();
        }
      } catch (const platform::LockTimeout&) {
        gave_up = true;
      }
      const double change = stored() - stored_before;
      SCOPED_TRACE("call " + std::to_string(call) + " step " + std::to_string(step) +
                   (save ? " save" : " roll") + (gave_up ? " given up" : ""));
      if (gave_up) {
        ++give_ups;
        if (three_klunes) ++three_klune_give_ups;
        EXPECT_TRUE(change == 0 || change == full)
            << "stored points changed by " << change << "; the step changes them by " << full;
      } else {
        if (door.clock.MonotonicMillis() > now) ++waited_and_done;
        EXPECT_EQ(change, full);
      }
      locks.step = -1;
      locks.held.clear();
      if (gave_up || HasFailure()) break;
    }
    if (HasFailure()) break;
  }
  // The run went through the cases that matter.
  EXPECT_GE(three_klune_give_ups, 3);
  EXPECT_GE(give_ups, 10);
  EXPECT_GE(waited_and_done, 5);
  EXPECT_GE(steps, 300);
}

// A hang-up noticed while the door sends ends the door before its next step.
TEST_F(GameTest, HangUpNoticedWhileSendingEndsBeforeTheNextStep) {
  struct Case {
    const char* name;
    PlayerRecord stored;
    const char* hang_up_on;  // the hang-up is noticed as this is sent
  } cases[] = {
      // Next step after the title: the entry of the day written to KLUNE.USR.
      {"title, then a file write", PlayerRecordOf("JOHN DOE", "04", 100, 1, "04-04-94", 2),
       "K L U N E  Dice"},
      // Next step after the maximum-turns screen: its 3-second pause, then the score lists.
      {"maximum turns, then a pause", PlayerRecordOf("JOHN DOE", "04", 100, 1, "04-05-94", 99),
       "maximum number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTestDir case_dir;
    TestDoor door;
    door.info().SecurityLevel = 50;
    int write_backs = 0;
    door.door.write_back_drop_file = [&] { ++write_backs; };
    ScopedTestDir::Write("KLUNE.USR", UsrBytes({c.stored}));
    door.line.HangUpWhenSent(c.hang_up_on);
    door.line.Type("N", 10000);
    calls.clear();
    door.door.SetConfigLines(lines, 0);
    ChosenRandom dice;
    EXPECT_TRUE(door.EndsDoor([&] { RunGame(door.door, dice, hooks); }));
    EXPECT_EQ(write_backs, 1);
    EXPECT_EQ(ScopedTestDir::Read("KLUNE.USR"), UsrBytes({c.stored}));
    EXPECT_EQ(calls, "");
    EXPECT_EQ(door.line.sent().find("Want Instructions?"), std::string::npos);
  }
}

}  // namespace
}  // namespace klune
