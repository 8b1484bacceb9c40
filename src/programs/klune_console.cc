// klune-console: attaches the sysop's terminal to a running door's console socket.
//   klune-console SOCKET    the KLUNE_SYSOP_SOCKET of the node; Ctrl-] detaches
#include <cstdio>
#include <string>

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
  const std::string first = argc > 1 ? argv[1] : "";
  if (argc == 2 && first == "--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && first == "--version") {
    std::printf("klune-console %s\n", KLUNE_VERSION);
    return 0;
  }
  // A socket whose name starts with "-" is given as ./-name, so a mistyped option is never
  // taken for a socket.
  if (argc != 2 || first.starts_with('-')) {
    if (first.starts_with('-')) std::fprintf(stderr, "klune-console: unknown option %s\n", first.c_str());
    std::fputs(kUsage, stderr);
    return 2;
  }
  return platform::AttachConsole(first);
}
