// What a waiting door costs: wake-ups and CPU time of a door sitting in GetInput on a real
// pipe with no input, and the write system calls of one coloured ShowText.
//
//   build/bench/idle_bench [seconds]
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "hatchway/door.h"
#include "platform/ansi_screen.h"
#include "platform/caller_line.h"
#include "platform/clock.h"

namespace {

double CpuMillis() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// Counts the caller line's sends (each StdioCallerLine send is one write() unless the pipe
// takes only part of it).
class CountingLine : public platform::CallerLine {
 public:
  explicit CountingLine(platform::CallerLine& inner) : inner_(inner) {}
  void FlushInput() override { inner_.FlushInput(); }
  bool DataWaiting() override { return inner_.DataWaiting(); }
  int ReadByte() override { return inner_.ReadByte(); }
  void SendString(std::string_view bytes) override {
    ++sends;
    inner_.SendString(bytes);
  }
  bool CarrierLost() override { return inner_.CarrierLost(); }
  int WaitFd() const override { return inner_.WaitFd(); }
  int sends = 0;

 private:
  platform::CallerLine& inner_;
};

// The real clock, counting the door's sleeps: each return from Wait is one wake-up.
class CountingClock : public platform::Clock {
 public:
  platform::LocalTime Now() override { return inner_.Now(); }
  int64_t MonotonicMillis() override { return inner_.MonotonicMillis(); }
  void Wait(int64_t millis, std::span<const int> fds) override {
    ++wake_ups;
    inner_.Wait(millis, fds);
  }
  int wake_ups = 0;

 private:
  platform::RealClock inner_;
};

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  int to_door[2], from_door[2];
  if (pipe(to_door) != 0 || pipe(from_door) != 0) return 1;

  CountingClock clock;
  platform::StdioCallerLine stdio(to_door[0], from_door[1]);
  CountingLine line(stdio);
  platform::NoKeyboard keyboard;
  platform::AnsiScreen screen;
  hatchway::Door door(hatchway::DoorPlatform{clock, line, keyboard, screen});
  dropfiles::SessionInfo& info = door.info();
  info.LocalDisplay = -1;
  info.AnsiTerminal = -1;
  info.AnsiColor = -1;
  info.TimeLeftMinutes = 999;
  info.ConnectBaud = "38400";
  const platform::LocalTime now = clock.Now();
  info.DoorStartMinute = info.LogonMinute = now.hour * 60 + now.minute;
  door.TimeAccounting();

  // One coloured 70-character text.
  const std::string text = "Roll the {dice{ and %^bank^ your points before a `KLUNE` face ends it!";
  door.ShowText(text, {.fg = 11, .bg = 1, .row = 5, .col = 1, .codes = true});
  std::printf("ShowText of %zu characters with colour codes: %d send(s) to the caller line\n",
              text.size(), line.sends);

  const double cpu_before = CpuMillis();
  const int64_t wall_before = clock.MonotonicMillis();
  clock.wake_ups = 0;
  door.GetInput(
      {.max_length = 10, .timeout = seconds, .echo_fg = 15, .prompt_fg = 15, .echo = true});
  const double cpu = CpuMillis() - cpu_before;
  const int64_t wall = clock.MonotonicMillis() - wall_before;
  const double per_ten = wall > 0 ? 10000.0 / static_cast<double>(wall) : 0.0;
  std::printf("GetInput waiting %lld ms on an idle pipe: %.2f ms CPU (result \"%s\")\n",
              static_cast<long long>(wall), cpu, door.InputText.c_str());
  std::printf("  %d wake-up(s): %.2f per second; %.3f ms CPU per 10 s\n", clock.wake_ups,
              wall > 0 ? clock.wake_ups * 1000.0 / static_cast<double>(wall) : 0.0, cpu * per_ten);
  return 0;
}
