// doc_screens: plays the real door on a pseudo-terminal and saves what its console shows at
// the moments the manual has pictures of, as 80 x 25 screens of character and attribute
// bytes (the PC's text-screen layout, what ansilove calls a .BIN file):
//   title.bin         the title screen
//   play.bin          the play screen after a few rolls
//   top-players.bin   the T key: the BBS's top players of the month
//   hall-of-fame.bin  VELHOF.ANS as the monthly maintenance wrote it
// Usage: doc_screens KLUNE-PROGRAM SAMPLES-DIR OUT-DIR. Exit 1 when a screen never came.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "klune/player_record.h"
#include "klune/turn_rules.h"
#include "testing/files.h"
#include "testing/pty_process.h"
#include "testing/temp_dir.h"
#include "testing/virtual_terminal.h"

namespace {

using testing_support::PtyProcess;
using testing_support::ReadFile;

std::string ScreenBytes(const testing_support::VirtualTerminal& vt) {
  std::string bin;
  for (int row = 1; row <= testing_support::VirtualTerminal::kRows; ++row) {
    for (int col = 1; col <= testing_support::VirtualTerminal::kCols; ++col) {
      bin += static_cast<char>(vt.Char(row, col));
      bin += static_cast<char>(vt.Attribute(row, col));
    }
  }
  return bin;
}

bool Save(const std::filesystem::path& out, const std::string& name, const std::string& console,
          const std::string& must_show) {
  testing_support::VirtualTerminal vt;
  vt.FeedUtf8(console);
  if (!vt.Contains(must_show)) {
    std::cerr << "doc_screens: " << name << " never showed \"" << must_show << "\":\n"
              << vt.Dump() << '\n';
    return false;
  }
  std::ofstream(out / name, std::ios::binary) << ScreenBytes(vt);
  return true;
}

std::string Players(const char* date, std::initializer_list<std::pair<const char*, double>> list) {
  std::string bytes;
  int plays = 3;
  for (auto [name, points] : list) {
    klune::PlayerRecord r = klune::NewPlayerRecord(name, date);
    r.HiScore = points;
    r.MonthPlays = static_cast<int16_t>(plays++);
    bytes += klune::EncodePlayerRecord(r);
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: doc_screens KLUNE-PROGRAM SAMPLES-DIR OUT-DIR\n";
    return 2;
  }
  const std::filesystem::path klune = std::filesystem::absolute(argv[1]),
                              samples = std::filesystem::absolute(argv[2]),
                              out = std::filesystem::absolute(argv[3]);
  std::filesystem::create_directories(out);
  testing_support::TempDir dir;
  dir.Write("KLUNE.CFG", ReadFile(samples / "KLUNE.CFG"));
  dir.Write("KLUNE.INS", ReadFile(samples / "KLUNE.INS"));
  bool ok = true;

  // Last month's players: the first game of March closes February and writes its winner to
  // the hall of fame.
  dir.Write("KLUNE.USR", Players("02-14-2026", {{"MARGE GUNDERSON", 41250},
                                                {"SHEP PROUDFOOT", 38800},
                                                {"JERRY LUNDEGAARD", 12075}}));
  {
    PtyProcess door({klune, {"KLUNE.CFG", "LOCAL"}, dir.path(),
                     testing_support::FakeTimeEnv("2026-03-01 09:00:00"), false});
    door.Pump(15000, "Want Instructions");
    door.TypeAtConsole("n");
    door.Pump(5000, "Roll Dice");
    door.TypeAtConsole("q");
    door.AnswerPausesUntilExit(15000);
  }
  std::string fame = ReadFile(dir.path() / "VELHOF.ANS");
  if (fame.empty()) {
    std::cerr << "doc_screens: the monthly maintenance wrote no VELHOF.ANS\n";
    ok = false;
  } else {
    testing_support::VirtualTerminal vt;
    vt.Feed(fame);
    std::ofstream(out / "hall-of-fame.bin", std::ios::binary) << ScreenBytes(vt);
  }

  // This month's players, for the top-players list.
  dir.Write("KLUNE.USR", Players("03-19-2026", {{"NORM GUNDERSON", 26310},
                                                {"CARL SHOWALTER", 18440},
                                                {"GAEAR GRIMSRUD", 9120},
                                                {"WADE GUSTAFSON", 5005}}));
  PtyProcess door({klune, {"KLUNE.CFG", "LOCAL"}, dir.path(),
                   testing_support::FakeTimeEnv("2026-03-20 20:15:00"), false});
  door.Pump(15000, "Want Instructions");
  door.Pump(300);
  ok = Save(out, "title.bin", door.console_output(), "Want Instructions") && ok;
  door.TypeAtConsole("n");
  door.Pump(5000, "Roll Dice");
  for (int roll = 0; roll < 2; ++roll) {
    door.TypeAtConsole("\r");
    door.Pump(800);
  }
  ok = Save(out, "play.bin", door.console_output(), "J A C K P O T:") && ok;
  door.TypeAtConsole("t");
  door.Pump(5000, "NORM GUNDERSON");
  door.Pump(300);
  ok = Save(out, "top-players.bin", door.console_output(), "NORM GUNDERSON") && ok;
  door.TypeAtConsole("\r");
  door.Pump(2000, "Roll Dice");
  door.TypeAtConsole("q");
  door.AnswerPausesUntilExit(15000);
  return ok ? 0 : 1;
}
