#ifndef KLUNE_SYSOP_TOOL_H_
#define KLUNE_SYSOP_TOOL_H_

// klune-sysop: the sysop's look into and small repairs of the game's shared files, run in the
// door's folder while nodes may be playing.
//
//   klune-sysop [--dir DIR] list            the month's players (KLUNE.USR)
//   klune-sysop [--dir DIR] remove NAME...  removes one player (the words make up the name)
//   klune-sysop [--dir DIR] reset-jackpot   sets the jackpot to its floor (100)
//   klune-sysop [--dir DIR] scores          the inter-BBS standings of KLUNE.ISC
//   klune-sysop [--dir DIR] check [--user USER] [--group GROUP] [--config FILE]
//                                           checks the folder as the door will use it
//                                           (door_check.h); reads only
//
// Each change takes the locks the game takes for the same change: removing a player holds the
// whole-file lock of KLUNE.USR (as adding a player and the monthly reset do), so a node's
// record write waits for it and finds its record again by name afterwards; the jackpot is
// reset under the lock of its record.
//
// Every command but check runs only in a door folder, one holding KLUNE.USR or a configuration
// file (NAME.CFG); anywhere else it reads and makes nothing and exits with
// kSysopToolNotADoorFolder. remove and reset-jackpot are refused to root in a folder of
// another user (the files they may make would be root's).

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "klune/player_record.h"

namespace klune {

// Exit codes of the tool.
inline constexpr int kSysopToolOk = 0;
// No such player (remove), a problem found (check), or root refused in another user's folder.
inline constexpr int kSysopToolNotFound = 1;
inline constexpr int kSysopToolProblem = 1;
inline constexpr int kSysopToolUsage = 2;   // unknown command or option, or a missing argument
inline constexpr int kSysopToolFailed = 3;  // a file could not be read or written
// The folder holds neither KLUNE.USR nor a configuration file: nothing is done there.
inline constexpr int kSysopToolNotADoorFolder = 4;

// The month's players, in file order, read under one lock of the whole file so the list is
// one moment's state. A missing KLUNE.USR is no players (and is not created).
std::vector<PlayerRecord> ListPlayers();

// Removes the first record of `name` (compared as the game compares names) under the
// whole-file lock: the records after it move up one place and the file is cut to the whole
// records left. False when no record has that name.
bool RemovePlayer(std::string_view name);

// Sets the jackpot to its floor under the lock of its record; returns the value it had.
double ResetJackpot();

// The command line above, without the program name; nullopt when it is not one of the forms.
struct SysopCommand {
  std::string dir;      // --dir, "" for the current directory
  std::string command;  // list, remove, reset-jackpot, scores, check, --help or --version
  std::string name;     // remove: the words of the name joined by blanks
  std::string user;     // check: --user
  std::string group;    // check: --group
  std::string config;   // check: --config
};
// `problem`, when given, receives what was wrong with a command line that is none of them.
std::optional<SysopCommand> ParseSysopCommandLine(const std::vector<std::string>& args,
                                                  std::string* problem = nullptr);

// The command line above (without the program name); output to `out`, messages to `err`.
int RunSysopTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace klune

#endif  // KLUNE_SYSOP_TOOL_H_
