// The real klune program with a caller who misbehaves on the socket the BBS handed over: one
// who never reads, one who never stops sending, one who closes half the connection. Each time
// the door ends by itself with exit code 0 and DOOR.SYS goes back with the caller's minutes.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "klune/bbs_node_test_util.h"
#include "testing/fast_fake_time.h"

namespace {

using klune::BbsNode;
using klune::kKlune;
using testing_support::FakeTimeEnv;
using testing_support::FastFakeTimeEnv;
using testing_support::PtyProcess;

// A runaway upload: NUL bytes sent on the caller's socket as fast as the door takes them,
// until destroyed.
class Flood {
 public:
  explicit Flood(int fd) : fd_(fd), thread_([this] { Run(); }) {}
  ~Flood() {
    stop_ = true;
    thread_.join();
  }
  long long sent() const { return sent_; }

 private:
  void Run() {
    const std::string zeros(4096, '\0');
    while (!stop_) {
      ssize_t n = send(fd_, zeros.data(), zeros.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        sent_ += n;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        pollfd p{fd_, POLLOUT, 0};
        poll(&p, 1, 50);
      } else {
        return;  // the door has gone
      }
    }
  }
  int fd_;
  std::atomic<bool> stop_{false};
  std::atomic<long long> sent_{0};
  std::thread thread_;
};

// The door's clocks run `speed` times as fast as the real one.
std::unique_ptr<PtyProcess> StartDoor(BbsNode& node, int send_buffer, int speed) {
  const char* start = "2026-03-02 12:00:05";
  PtyProcess::Options options{kKlune,
                              {"KLUNE.CFG", "/FD"},
                              node.dir().path(),
                              speed == 1 ? FakeTimeEnv(start) : FastFakeTimeEnv(start, speed),
                              true};
  options.caller_send_buffer = send_buffer;
  return std::make_unique<PtyProcess>(options);
}

// Brings the door to its first question, the caller's terminal answering the ANSI probe.
void UpToInstructions(PtyProcess& door) {
  door.Pump(5000, "\x1b[6n");
  door.TypeAsCaller("\x1b[1;1R");
  door.Pump(5000, "Instructions");
}

int64_t MillisSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

// The caller floods the line at the first question; then the BBS sends `sig`.
std::function<int(PtyProcess&, std::unique_ptr<Flood>&)> FloodAtAPromptThen(int sig) {
  return [sig](PtyProcess& door, std::unique_ptr<Flood>& flood) {
    UpToInstructions(door);
    flood = std::make_unique<Flood>(door.caller_fd());
    door.Pump(2000);
    door.Signal(sig);
    return 1000;
  };
}

TEST(HostileCaller, EveryCaseEndsTheDoorAndWritesTheDropFileBack) {
  struct Case {
    const char* name;
    int send_buffer;
    // How much faster than the real one the door's clocks run: the stall's 30 s pass in 6;
    // the call still ends within its first minute, so its minutes stay as they are.
    int speed;
    // Does what the caller does, up to the moment from which the door must end by itself;
    // returns how long it may take from there.
    std::function<int(PtyProcess&, std::unique_ptr<Flood>&)> act;
  } cases[] = {
      {"never reads: output stalls for 30 s", 4096, 5,
       [](PtyProcess& door, std::unique_ptr<Flood>&) {
         UpToInstructions(door);
         door.StopReadingCaller();
         // Keys that make the door draw pages of instructions, while nothing it sends is taken.
         for (int i = 0; i < 20; ++i) door.TypeAsCaller("y\r \r");
         return 35000;
       }},
      {"endless input from the first moment, then SIGTERM", 0, 1,
       [](PtyProcess& door, std::unique_ptr<Flood>& flood) {
         flood = std::make_unique<Flood>(door.caller_fd());
         door.Pump(6000);  // the ANSI probe and its waits go by under the flood
         door.Signal(SIGTERM);
         return 1000;
       }},
      {"endless input at a prompt, then SIGTERM", 0, 1, FloodAtAPromptThen(SIGTERM)},
      {"endless input at a prompt, then SIGHUP", 0, 1, FloodAtAPromptThen(SIGHUP)},
      {"half-closed: the caller sends no more (SHUT_WR)", 0, 1,
       [](PtyProcess& door, std::unique_ptr<Flood>&) {
         UpToInstructions(door);
         door.ShutdownCaller(SHUT_WR);
         return 2000;
       }},
      {"half-closed: the caller takes no more (SHUT_RD), then answers", 0, 1,
       [](PtyProcess& door, std::unique_ptr<Flood>&) {
         UpToInstructions(door);
         door.ShutdownCaller(SHUT_RD);
         door.TypeAsCaller("n");
         return 2000;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BbsNode node(45);
    auto door = StartDoor(node, c.send_buffer, c.speed);
    std::unique_ptr<Flood> flood;
    const int allowed = c.act(*door, flood);
    const auto from = std::chrono::steady_clock::now();
    EXPECT_EQ(door->WaitExit(allowed), 0) << "still running after " << allowed << " ms";
    const int64_t took = MillisSince(from);
    const long long flooded = flood ? flood->sent() : 0;
    // The door kept taking the flood in: more than the socket alone holds (about 200 KiB).
    if (flood) {
      EXPECT_GT(flooded, 512 << 10);
    }
    flood.reset();
    std::printf("    %s: ended %lld ms after the event (%lld bytes sent to it)\n", c.name,
                static_cast<long long>(took), flooded);
    EXPECT_EQ(node.MinutesLeftLine(), "45");
    EXPECT_EQ(node.dir().Read("HATCHW.ERR"), "");
  }
}

}  // namespace
