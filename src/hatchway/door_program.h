#ifndef HATCHWAY_DOOR_PROGRAM_H_
#define HATCHWAY_DOOR_PROGRAM_H_

#include <functional>
#include <string>

#include "hatchway/door.h"
#include "hatchway/startup.h"
#include "platform/random_source.h"

namespace hatchway {

// The game a door program plays, as the framework sees it: its name, its identity and its run.
struct DoorGame {
  // The program's name, at the start of its lines on standard error and in syslog.
  std::string program_name;
  // Sets the door's identity (DoorVersion, DoorName); called before start-up so the status
  // lines show it.
  std::function<void(Door&)> set_identity;
  // Plays the game for the caller start-up found. Never returns normally: every way out ends
  // the door (DoorExit); run-time failures throw platform::RuntimeError.
  std::function<void(Door&, platform::RandomSource&)> run;
};

// Whether standard error is (or, when it cannot be looked at, may be) the same file as
// standard input or output: a BBS may hand the caller's socket or terminal over on all three,
// even when the command line misses /FD.
bool StandardErrorMayBeStdio();

// Plays one call: opens the caller's line the session names, the local console or the sysop's
// console socket, starts the door and runs the game. Every ending (the caller leaves, time is
// up, carrier lost, a run-time failure logged in HATCHW.ERR) returns 0, as BBSes expect of a
// door. `command_line` is the program's command line as parsed once by the program, which
// has already answered what stops a door before it starts (a word it does not know, no
// configuration named without LOCAL, --help, --version).
int RunDoorProgram(const DoorGame& game, const CommandLine& command_line);

}  // namespace hatchway

#endif  // HATCHWAY_DOOR_PROGRAM_H_
