#ifndef KLUNE_DOOR_PROGRAM_H_
#define KLUNE_DOOR_PROGRAM_H_

#include <string>
#include <vector>

#include "hatchway/startup.h"

namespace klune {

// Plays one call: opens the caller's line the session names, the local console or the sysop's
// console socket, starts the door and runs the game. Every ending (the caller leaves, time is
// up, carrier lost, a run-time failure logged in HATCHW.ERR) returns 0, as BBSes expect of a
// door. `args` are the program's arguments after its name, `command_line` their parse.
int RunDoorProgram(const hatchway::CommandLine& command_line, const std::vector<std::string>& args);

}  // namespace klune

#endif  // KLUNE_DOOR_PROGRAM_H_
