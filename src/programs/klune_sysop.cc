// klune-sysop: lists and repairs the game's shared files from the door's folder, and checks
// that folder before the first caller.
#include <iostream>
#include <string>
#include <vector>

#include "klune/sysop_tool.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return klune::RunSysopTool(args, std::cout, std::cerr);
}
