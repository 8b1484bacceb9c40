// league-tool: the game's side of the inter-BBS league for scripts that simulate a league.
//
//   league-tool export DIR BBS NAME POINTS MM-DD-YY [NAME POINTS MM-DD-YY ...]
//       writes the month's players into DIR/KLUNE.ISC exactly as the game does at the end of
//       play (records updated in place or added, one per player and BBS)
//   league-tool dump DIR
//       prints the winner of DIR/KLUNE.ISC's header and then one line per record, sorted:
//       "WINNER|MM|name|points|bbs" then "bbs|name|points|MM-DD"
#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/command_line_convention.h"
#include "scoreboard/score_export.h"
#include "scoreboard/score_file.h"

namespace {

constexpr char kUsage[] =
    "usage: league-tool export DIR BBS NAME POINTS MM-DD-YY [NAME POINTS MM-DD-YY ...]\n"
    "       league-tool dump DIR\n"
    "       league-tool --help | --version\n"
    "export writes the players into DIR/KLUNE.ISC as the game does at the end of play; dump\n"
    "prints DIR/KLUNE.ISC's winner and records, one per line, sorted.\n";

int Usage(const std::string& problem) {
  return platform::UsageError("league-tool", problem, kUsage, std::cerr);
}

int Export(int argc, char** argv) {
  if (argc < 7) return Usage("export needs DIR, BBS and at least one NAME POINTS MM-DD-YY");
  if ((argc - 4) % 3 != 0) return Usage("export: every player needs NAME POINTS MM-DD-YY");
  std::vector<scoreboard::PlayerEntry> players;
  for (int i = 4; i + 2 < argc; i += 3) {
    scoreboard::PlayerEntry player;
    player.PlayerName = argv[i];
    player.HiScore = std::stod(argv[i + 1]);
    player.LastPlayDate = argv[i + 2];
    player.PlayMonth = player.LastPlayDate.substr(0, 2);
    players.push_back(player);
  }
  scoreboard::ExportToScoreFile(players, argv[3], argv[2]);
  return 0;
}

int Dump(int argc, char** argv) {
  if (argc != 3) return Usage("dump needs exactly one DIR");
  auto contents = scoreboard::ReadScoreFile(argv[2], scoreboard::kLocalScoreFile);
  if (!contents) {
    std::cerr << "league-tool: no " << scoreboard::kLocalScoreFile << " in " << argv[2] << "\n";
    return 1;
  }
  std::cout << scoreboard::ScoreFileListing(*contents);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (std::optional<int> answered =
          platform::AnswerHelpOrVersion(args, "league-tool", kUsage, std::cout)) {
    return *answered;
  }
  if (args.empty()) return Usage("no command named");
  if (args[0].starts_with('-')) {
    return Usage(platform::IsHelpOrVersion(args[0]) ? args[0] + " takes no other words"
                                                    : "unknown option " + args[0]);
  }
  try {
    const std::string& command = args[0];
    if (command == "export") return Export(argc, argv);
    if (command == "dump") return Dump(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "league-tool: " << e.what() << "\n";
    return 1;
  }
  return Usage("unknown command " + args[0]);
}
