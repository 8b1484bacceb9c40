// Start-up cost of the door: from starting `klune KLUNE.CFG LOCAL` on a pseudo-terminal to the
// title on its screen, next to starting /bin/true the same way; and the resident memory of the
// door while it waits at its first prompt.
//
//   build/bench/startup_bench [runs]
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

#include "testing/pty_process.h"

namespace {

using Clock = std::chrono::steady_clock;

double Millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::string ReadSample(const char* name) {
  std::ifstream in(std::string(KLUNE_SOURCE_DIR) + "/samples/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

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
  std::printf("start-up to the title (median of %d): klune %.2f ms, /bin/true %.2f ms, "
              "difference %.2f ms\n",
              runs, Median(door_ms), Median(true_ms), Median(door_ms) - Median(true_ms));
  std::printf("resident memory of a door waiting at its first prompt: %ld KiB\n", rss);
  return 0;
}
