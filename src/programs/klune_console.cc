// klune-console: attaches the sysop's terminal to a running door's console socket.
//   klune-console SOCKET    the KLUNE_SYSOP_SOCKET of the node; Ctrl-] detaches
#include <cstdio>
#include <string>

#include "platform/console_client.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: klune-console SOCKET\n  (the KLUNE_SYSOP_SOCKET of the node)\n");
    return 2;
  }
  return platform::AttachConsole(argv[1]);
}
