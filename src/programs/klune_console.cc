// klune-console: attaches the sysop's terminal to a running door's console socket.
//   klune-console SOCKET    the KLUNE_SYSOP_SOCKET of the node; Ctrl-] detaches
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/command_line_convention.h"
#include "platform/console_client.h"

namespace {

constexpr char kUsage[] =
    "usage: klune-console SOCKET\n"
    "       klune-console --help | --version\n"
    "Attaches this terminal to the local console of a running KLUNE door whose caller is on\n"
    "standard input/output. SOCKET is the KLUNE_SYSOP_SOCKET of that node; only the door's\n"
    "own Unix user may attach. Ctrl-] detaches and leaves the door running.\n";

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (std::optional<int> answered =
          platform::AnswerHelpOrVersion(args, "klune-console", kUsage, std::cout)) {
    return *answered;
  }
  // A socket whose name starts with "-" is given as ./-name, so a mistyped option is never
  // taken for a socket.
  for (const std::string& arg : args) {
    if (arg.starts_with('-')) {
      return platform::UsageError(
          "klune-console",
          platform::IsHelpOrVersion(arg) ? arg + " takes no other words" : "unknown option " + arg,
          kUsage, std::cerr);
    }
  }
  if (args.empty())
    return platform::UsageError("klune-console", "no SOCKET named", kUsage, std::cerr);
  if (args.size() > 1) {
    return platform::UsageError("klune-console", "one SOCKET only, not " + args[1], kUsage,
                                std::cerr);
  }
  return platform::AttachConsole(args[0]);
}
