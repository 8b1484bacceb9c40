// Start-up cost against the size of KLUNE.USR: a BBS caller (DOOR.SYS, caller on a socket whose
// terminal answers the ANSI question at once) is found as the last of 100, 10,000 and 100,000
// players and admitted; the figure is the time from start until "Want Instructions?" is on the
// caller's screen, next to the time it takes to read the file's bytes once.
//
//   build/bench/player_scale_bench [runs]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "klune/player_record.h"

namespace {

using bench::Clock;
using bench::DoorSys;
using bench::Median;
using bench::Millis;
using bench::ReadSample;

// One record of this month's player: one play, no points, no turn today.
std::string Record(const std::string& month, const std::string& name, const std::string& date) {
  klune::PlayerRecord record;
  record.PlayMonth = month;
  record.PlayerName = name;
  record.MonthPlays = 1;
  record.LastPlayDate = date;
  return klune::EncodePlayerRecord(record);
}

// The players of this month, the caller last.
std::string PlayerFile(int players) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char month[3], date[9];
  std::strftime(month, sizeof month, "%m", &local);
  std::strftime(date, sizeof date, "%m-%d-%y", &local);
  std::string out;
  out.reserve(static_cast<size_t>(players) * klune::kPlayerRecordSize);
  for (int i = 1; i < players; ++i) out += Record(month, "PLAYER " + std::to_string(i), date);
  out += Record(month, "BENCH CALLER", date);
  return out;
}

double ReadBytesMillis(const std::filesystem::path& path) {
  const auto start = Clock::now();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::vector<char> buffer(1 << 16);
  while (read(fd, buffer.data(), buffer.size()) > 0) {
  }
  close(fd);
  return Millis(Clock::now() - start);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 7;
  testing_support::TempDir node;
  std::string config = ReadSample("KLUNE.CFG");
  config = (node.path() / "NODE1" / "DOOR.SYS").string() + config.substr(config.find('\n'));
  node.Write("KLUNE.CFG", config);
  node.Write("KLUNE.INS", ReadSample("KLUNE.INS"));
  for (bool long_form : {false, true}) {
    std::printf("DOOR.SYS of %d lines (record-locking line: %s)\n", long_form ? 52 : 32,
                long_form ? "Y" : "none");
    double base = 0;
    for (int players : {100, 10000, 100000}) {
      const std::string file = PlayerFile(players);
      std::vector<double> door_ms, read_ms;
      for (int i = 0; i < runs; ++i) {
        node.Write("NODE1/DOOR.SYS", DoorSys(long_form));
        node.Write("KLUNE.USR", file);
        read_ms.push_back(ReadBytesMillis(node.path() / "KLUNE.USR"));
        door_ms.push_back(
            bench::CallerWaitFor(KLUNE_BIN_DIR "/klune", node, "Want Instructions?", 20000));
      }
      const double door = Median(door_ms);
      if (players == 100) base = door;
      std::printf(
          "%6d players (%7zu bytes), start to \"Want Instructions?\" (median of %d): "
          "%8.2f ms (x%.2f of 100 players); reading the file's bytes: %.3f ms\n",
          players, file.size(), runs, door, door / base, Median(read_ms));
    }
  }
  return 0;
}
