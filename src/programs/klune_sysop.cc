// klune-sysop: lists and repairs the game's shared files from the door's folder.
#include <iostream>
#include <string>
#include <vector>

#include "klune/sysop_tool.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--version") {
    std::cout << "klune-sysop " << KLUNE_VERSION << '\n';
    return 0;
  }
  return klune::RunSysopTool(args, std::cout, std::cerr);
}
