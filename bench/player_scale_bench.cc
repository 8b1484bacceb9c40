// The cost of KLUNE.USR's size to a caller: a BBS caller (DOOR.SYS, caller on a socket whose
// terminal answers the ANSI question at once) is the last of 100, 10,000 and 100,000 players,
// says no to the instructions, rolls once and quits. For each size: the median time from start
// until "Want Instructions?" is on the caller's screen (the caller found and admitted), from
// the roll's key until its outcome is shown, and from Q until the door has ended (the boards of
// the end of a call written), each with its ratio to the 100-player time, next to the time it
// takes to read the file's bytes once.
//
//   build/bench/player_scale_bench [runs [klune]]
// (the second argument times another klune program, an older build for instance)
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
#include "klune/play_screen.h"
#include "klune/player_record.h"

namespace {

using bench::Clock;
using bench::DoorSys;
using bench::Median;
using bench::Millis;
using bench::ReadSample;

// One BBS call played through: the caller's terminal answers every position request at once,
// says no to the instructions, rolls once and quits, answering each page pause at once.
// Milliseconds of the three moments a caller waits for.
struct CallTimes {
  double title = -1;  // start until "Want Instructions?" is on the screen
  double roll = -1;   // Enter at the command prompt until the roll's outcome is shown and the
                      // prompt waits again
  double quit = -1;   // Q until the door has ended (the top players, the bulletins, the drop
                      // file written back)
};

class Caller {
 public:
  Caller(const std::string& program, const testing_support::TempDir& dir)
      : door_({program, {"KLUNE.CFG", "/FD"}, dir.path(), {}, true}) {}
  ~Caller() {
    door_.HangUpCaller();
    door_.WaitExit(3000);
  }

  // Reads what the door sends until `done` holds, answering the terminal's questions and
  // (with `answer_pauses`) every "Press ENTER" pause. False when not within `limit_ms`.
  template <typename Done>
  bool Until(Done done, int limit_ms, bool answer_pauses = false) {
    const auto start = Clock::now();
    while (Millis(Clock::now() - start) < limit_ms) {
      if (door_.WaitExit(0) != -1) exited_ = true;
      door_.Pump(2);
      const std::string& out = door_.caller_output();
      if (out.size() > fed_) {
        terminal_.Feed(std::string_view(out).substr(fed_));
        fed_ = out.size();
        const std::string replies = terminal_.TakeReplies();
        if (!replies.empty()) door_.TypeAsCaller(replies);
        if (answer_pauses) {
          size_t at;
          while ((at = out.find("to Continue", pauses_seen_)) != std::string::npos) {
            pauses_seen_ = at + 1;
            door_.TypeAsCaller("\r");
          }
        }
      }
      if (done()) return true;
    }
    return false;
  }

  CallTimes Play() {
    CallTimes times;
    auto start = Clock::now();
    if (!Until([&] { return terminal_.Contains("Want Instructions?"); }, 20000)) return times;
    times.title = Millis(Clock::now() - start);
    door_.TypeAsCaller("N");
    if (!Until([&] { return terminal_.Contains("Roll Dice"); }, 20000)) return times;
    // The door waits for a command with the cursor at the end of the prompt.
    if (!Idle()) return times;
    const int row = terminal_.CursorRow(), col = terminal_.CursorCol();
    start = Clock::now();
    door_.TypeAsCaller("\r");
    auto rolled = [&] {
      return !Blank(terminal_.RowText(klune::kOutcomeRow)) && terminal_.CursorRow() == row &&
             terminal_.CursorCol() == col;
    };
    if (!Until(rolled, 20000)) return times;
    times.roll = Millis(Clock::now() - start);
    if (!Idle()) return times;
    start = Clock::now();
    door_.TypeAsCaller("Q");
    if (!Until([&] { return exited_; }, 60000, true)) return times;
    times.quit = Millis(Clock::now() - start);
    return times;
  }

 private:
  static bool Blank(const std::string& text) {
    return text.find_first_not_of(' ') == std::string::npos;
  }
  // Waits until nothing more arrives for 50 ms: the door is waiting for the caller.
  bool Idle() {
    size_t before;
    do {
      before = fed_;
      const auto start = Clock::now();
      Until([&] { return Millis(Clock::now() - start) >= 50; }, 1000);
    } while (fed_ != before);
    return !exited_;
  }

  testing_support::PtyProcess door_;
  testing_support::VirtualTerminal terminal_;
  size_t fed_ = 0;
  size_t pauses_seen_ = 0;
  bool exited_ = false;
};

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
  const std::string program = argc > 2 ? argv[2] : KLUNE_BIN_DIR "/klune";
  testing_support::TempDir node;
  std::string config = ReadSample("KLUNE.CFG");
  config = (node.path() / "NODE1" / "DOOR.SYS").string() + config.substr(config.find('\n'));
  node.Write("KLUNE.CFG", config);
  node.Write("KLUNE.INS", ReadSample("KLUNE.INS"));
  for (bool long_form : {false, true}) {
    std::printf("DOOR.SYS of %d lines (record-locking line: %s)\n", long_form ? 52 : 32,
                long_form ? "Y" : "none");
    CallTimes base;
    for (int players : {100, 10000, 100000}) {
      const std::string file = PlayerFile(players);
      std::vector<double> title_ms, roll_ms, quit_ms, read_ms;
      for (int i = 0; i < runs; ++i) {
        node.Write("NODE1/DOOR.SYS", DoorSys(long_form));
        node.Write("KLUNE.USR", file);
        read_ms.push_back(ReadBytesMillis(node.path() / "KLUNE.USR"));
        const CallTimes times = Caller(program, node).Play();
        title_ms.push_back(times.title);
        roll_ms.push_back(times.roll);
        quit_ms.push_back(times.quit);
      }
      const CallTimes median{Median(title_ms), Median(roll_ms), Median(quit_ms)};
      if (players == 100) base = median;
      std::printf(
          "%6d players (%7zu bytes), medians of %d: title %7.2f ms (x%.2f), roll %7.2f ms "
          "(x%.2f), quit %7.2f ms (x%.2f); reading the file's bytes: %.3f ms\n",
          players, file.size(), runs, median.title, median.title / base.title, median.roll,
          median.roll / base.roll, median.quit, median.quit / base.quit, Median(read_ms));
    }
  }
  return 0;
}
