// Start-up cost of the door: from starting `klune KLUNE.CFG LOCAL` on a pseudo-terminal to the
// title on its screen, next to starting /bin/true the same way; the resident memory of the
// door while it waits at its first prompt; and a BBS caller's wait: `klune KLUNE.CFG /FD` with
// DOOR.SYS and the caller on a socket whose terminal answers the ANSI question at once, from
// start to the title on the caller's screen.
//
//   build/bench/startup_bench [runs] [other klune program to compare the caller's wait with]
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

using bench::Clock;
using bench::Median;
using bench::Millis;
using bench::ReadSample;

long RssKib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 21;
  testing_support::TempDir dir;
  dir.Write("KLUNE.CFG", ReadSample("KLUNE.CFG"));
  dir.Write("KLUNE.INS", ReadSample("KLUNE.INS"));

  std::vector<double> door_ms, true_ms;
  long rss = 0;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    {
      testing_support::PtyProcess t({"/bin/true", {}, dir.path(), {}, false});
      t.WaitExit(5000);
    }
    true_ms.push_back(Millis(Clock::now() - start));

    start = Clock::now();
    testing_support::PtyProcess door(
        {KLUNE_BIN_DIR "/klune", {"KLUNE.CFG", "LOCAL"}, dir.path(), {}, false});
    door.Pump(5000, "K L U N E");
    door_ms.push_back(Millis(Clock::now() - start));
    door.Pump(3000, "Instructions");
    rss = std::max(rss, RssKib(door.pid()));
    door.Signal(SIGTERM);
    door.WaitExit(3000);
  }
  std::printf(
      "start-up to the title (median of %d): klune %.2f ms, /bin/true %.2f ms, "
      "difference %.2f ms\n",
      runs, Median(door_ms), Median(true_ms), Median(door_ms) - Median(true_ms));
  std::printf("resident memory of a door waiting at its first prompt: %ld KiB\n", rss);

  // The BBS caller: the configuration names the node's DOOR.SYS.
  testing_support::TempDir node;
  std::string config = ReadSample("KLUNE.CFG");
  config = (node.path() / "NODE1" / "DOOR.SYS").string() + config.substr(config.find('\n'));
  node.Write("KLUNE.CFG", config);
  node.Write("KLUNE.INS", ReadSample("KLUNE.INS"));
  std::vector<std::string> programs = {KLUNE_BIN_DIR "/klune"};
  if (argc > 2) programs.push_back(argv[2]);
  for (const std::string& program : programs) {
    std::vector<double> caller_ms;
    for (int i = 0; i < std::max(3, runs / 3); ++i) {
      node.Write("NODE1/DOOR.SYS", bench::DoorSys());
      caller_ms.push_back(bench::CallerWaitFor(program, node, "K L U N E", 10000));
    }
    std::printf(
        "BBS caller with an answering terminal, start to title (median of %zu): %s "
        "%.2f ms\n",
        caller_ms.size(), program.c_str(), Median(caller_ms));
  }
  return 0;
}
