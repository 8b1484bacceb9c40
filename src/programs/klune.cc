// klune, the dice-game door: started by the BBS once per caller, or by the sysop with LOCAL.
//   klune KLUNE.CFG /FD [--dropfile PATH]   the caller on standard input/output
//   klune KLUNE.CFG LOCAL                   a local game on this terminal
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "hatchway/startup.h"
#include "klune/door_program.h"
#include "klune/game.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const hatchway::CommandLine command_line =
      hatchway::ParseCommandLine(args, [](const std::string& name) -> std::string {
        const char* value = std::getenv(name.c_str());
        return value ? value : "";
      });
  if (command_line.help) {
    std::fputs(hatchway::UsageText("klune").c_str(), stdout);
    return 0;
  }
  if (command_line.version) {
    std::printf("KLUNE%s\n", klune::kVersionText);
    return 0;
  }
  const int status = klune::RunDoorProgram(command_line, args);
  // A mistyped switch is the sysop's to fix, not a call that ended: the BBS's log shows a
  // failed start. The door itself refused it before touching any file but HATCHW.ERR.
  return command_line.refused.empty() ? status : 2;
}
