#ifndef HATCHWAY_STARTUP_H_
#define HATCHWAY_STARTUP_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hatchway/door.h"

namespace hatchway {

// The door's command line, upper-cased with leading blanks dropped.
struct CommandLine {
  std::string text;         // the whole line as the tests below see it
  std::string config_name;  // up to the first blank, trimmed; "" when none
  bool local = false;       // "LOCAL" anywhere
  bool fossil = false;      // "/FD": the BBS hands the caller over on standard input/output
  int port_irq = 0;         // "/" + up to two digits, or the IRQ variable with "%IRQ%"
};

// `get_env` returns an environment variable's value ("" when unset).
using EnvLookup = std::function<std::string(const std::string&)>;

CommandLine ParseCommandLine(const std::vector<std::string>& args, const EnvLookup& get_env);

// Configuration line 1: trimmed, upper-cased, then the first %PCBDRIVE%, %PCBDIR%, %PCBNODE%
// and %WCNODEID% replaced by their environment variables, in that order.
std::string ExpandDropFilePath(const std::string& line, const EnvLookup& get_env);

struct StartOptions {
  std::vector<std::string> args;  // the command-line words after the program name
  EnvLookup get_env;
  // Opens the caller's line once the session is known (never called in local mode):
  // `fossil` means the caller is on standard input/output, otherwise serial port `com_port`.
  std::function<std::unique_ptr<platform::CallerLine>(int com_port, bool fossil)> open_port;
  // Where the door puts the line it opened.
  std::function<void(std::unique_ptr<platform::CallerLine>)> attach_line;
};

// The whole start-up: command line, the framework's configuration lines, the drop file (or
// the local test session), the status lines, the caller's line. Leaves the configuration
// file open for the game. Ends the door (DoorExit) where start-up must stop quietly; run-time
// failures are platform::RuntimeError for HandleError.
void StartDoor(Door& door, const StartOptions& options);

}  // namespace hatchway

#endif  // HATCHWAY_STARTUP_H_
