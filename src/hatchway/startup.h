#ifndef HATCHWAY_STARTUP_H_
#define HATCHWAY_STARTUP_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hatchway/door.h"

namespace hatchway {

// The caller's character set as the sysop forced it, or kAuto to ask the caller's terminal.
enum class Charset { kAuto, kCp437, kUtf8 };

// The door's command line. Every switch counts only as a word of its own, in any case, so a
// path such as /usr/local/bbs/fd/KLUNE.CFG is a configuration name and nothing else.
struct CommandLine {
  std::string text;         // the whole line, upper-cased, leading blanks dropped
  std::string config_name;  // the first word that is no switch, upper-cased; "" when none
  bool local = false;       // the word LOCAL: a sysop's test without a BBS
  bool fossil = false;      // the word /FD: the BBS hands the caller over on standard in/out
  int port_irq = 0;         // a word "/" + one or two digits, or the IRQ variable with %IRQ%
  bool help = false;        // --help
  bool version = false;     // --version
  // --dropfile=PATH or --dropfile PATH (the switch in any case): the drop file, taking the place of
  // configuration line 1 (kept as given; it goes through the same expansion as that line).
  std::optional<std::string> drop_file;
  // Words starting with "--" the door does not know, and a --dropfile without its path: the
  // program refuses the command line before the door starts (usage on standard error).
  std::vector<std::string> refused;
  // --utf8 / --cp437, else the KLUNE_CHARSET variable (utf8, cp437 or auto), else kAuto.
  Charset charset = Charset::kAuto;
};

// `get_env` returns an environment variable's value ("" when unset).
using EnvLookup = std::function<std::string(const std::string&)>;

CommandLine ParseCommandLine(const std::vector<std::string>& args, const EnvLookup& get_env);

// Configuration line 1: trimmed, upper-cased, then every %PCBDRIVE%, %PCBDIR%, %PCBNODE% and
// %WCNODEID% replaced by its environment variable, in that order.
std::string ExpandDropFilePath(const std::string& line, const EnvLookup& get_env);

// The lines of the configuration file `name` (through platform::ResolvePath) as the door reads
// them: its first 1 MiB, a line ending at CR LF, at LF alone or at CR alone, a Ctrl-Z ending
// the file. A file that cannot be opened throws platform::RuntimeError at location 10 with
// the error number of the cause.
std::vector<std::string> ReadConfigFile(const std::string& name);

// What `klune --help` prints: the command-line forms, one per line.
std::string UsageText(std::string_view program);

struct StartOptions {
  // The command line as the program parsed it, once, and accepted it: no word refused, and a
  // configuration named unless LOCAL.
  CommandLine command_line;
  EnvLookup get_env;
  // Opens the caller's line once the session is known: `fossil` means the caller is on
  // standard input/output, otherwise serial port `com_port`; `info` is the session as the
  // drop file gave it (DOOR32.SYS may name an inherited socket there).
  std::function<std::unique_ptr<platform::CallerLine>(int com_port, bool fossil,
                                                      const dropfiles::SessionInfo& info)>
      open_port;
  // Where the door puts the line it opened.
  std::function<void(std::unique_ptr<platform::CallerLine>)> attach_line;
};

// The whole start-up: the command line's settings, the framework's configuration lines, the
// drop file (or the local test session), the status lines, the caller's line. Leaves the
// configuration file open for the game. Ends the door (DoorExit) where start-up must stop quietly;
// run-time failures are platform::RuntimeError for HandleError.
void StartDoor(Door& door, const StartOptions& options);

}  // namespace hatchway

#endif  // HATCHWAY_STARTUP_H_
