#include "platform/fd_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace platform {
namespace {

struct Pair {
  int read_end = -1, write_end = -1;
  ~Pair() {
    if (read_end >= 0) close(read_end);
    if (write_end >= 0 && write_end != read_end) close(write_end);
  }
};

bool NonBlocking(int fd) { return (fcntl(fd, F_GETFL) & O_NONBLOCK) != 0; }

// The BBS's end of the caller's line keeps its flags whatever the door does with its output:
// the door never makes the BBS's descriptor non-blocking behind its back.
TEST(CallerOutput, NeverChangesTheFlagsOfTheDescriptionItShares) {
  struct Case {
    const char* name;
    CallerOutput::Method method;
    std::function<void(Pair&)> open;
  } cases[] = {
      {"pipe", CallerOutput::Method::kOwnDescription,
       [](Pair& p) {
         int fds[2];
         ASSERT_EQ(pipe(fds), 0);
         p.read_end = fds[0];
         p.write_end = fds[1];
       }},
      {"socket", CallerOutput::Method::kSend,
       [](Pair& p) {
         int fds[2];
         ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
         p.read_end = fds[0];
         p.write_end = fds[1];
       }},
      {"terminal", CallerOutput::Method::kOwnDescription,
       [](Pair& p) {
         ASSERT_EQ(openpty(&p.read_end, &p.write_end, nullptr, nullptr, nullptr), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pair pair;
    c.open(pair);
    ASSERT_FALSE(NonBlocking(pair.write_end));
    {
      CallerOutput out(pair.write_end);
      EXPECT_EQ(out.method(), c.method);
      EXPECT_TRUE(out.Write("hello", 1000));
      EXPECT_FALSE(NonBlocking(pair.write_end));
    }
    EXPECT_FALSE(NonBlocking(pair.write_end));
    char buf[16] = {};
    EXPECT_EQ(read(pair.read_end, buf, sizeof buf), 5);
    EXPECT_EQ(std::string(buf, 5), "hello");
  }
}

// Where the door cannot have a description of its own (the master side of a pseudo-terminal:
// opening it again would make a new terminal), it makes the shared one non-blocking only for
// its own time and puts the flags back at the end.
TEST(CallerOutput, WhereNoOwnDescriptionCanBeHadTheSharedFlagsArePutBack) {
  Pair pair;  // the program's side reads, the master is written
  ASSERT_EQ(openpty(&pair.write_end, &pair.read_end, nullptr, nullptr, nullptr), 0);
  {
    CallerOutput out(pair.write_end);
    EXPECT_EQ(out.method(), CallerOutput::Method::kSharedFlags);
    EXPECT_TRUE(NonBlocking(pair.write_end));
    EXPECT_TRUE(out.Write("hi\n", 1000));
    out.Restore();
    EXPECT_FALSE(NonBlocking(pair.write_end));
    EXPECT_FALSE(out.Write("x", 100));  // closed for the door after Restore
  }
  EXPECT_FALSE(NonBlocking(pair.write_end));
  char buf[8] = {};
  EXPECT_EQ(read(pair.read_end, buf, sizeof buf), 3);  // a whole line: the terminal is canonical
}

// A reader that takes nothing: the write gives up (the caller is lost) instead of blocking,
// having filled what the line holds.
TEST(CallerOutput, AReaderThatTakesNothingIsLostInsteadOfBlockingTheWriter) {
  for (bool socket : {false, true}) {
    SCOPED_TRACE(socket ? "socket" : "pipe");
    int fds[2];
    ASSERT_EQ(socket ? socketpair(AF_UNIX, SOCK_STREAM, 0, fds) : pipe(fds), 0);
    Pair pair{fds[0], fds[1]};
    CallerOutput out(pair.write_end);
    EXPECT_FALSE(out.Write(std::string(4 << 20, 'x'), 300));
    int held = 0;
    ioctl(pair.read_end, FIONREAD, &held);
    EXPECT_GT(held, 0);
    EXPECT_LT(held, 4 << 20);
  }
}

TEST(FdInput, DiscardTakesWhatWasThereNotWhatKeepsComing) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  Pair pair{fds[0], fds[1]};
  ASSERT_EQ(write(pair.write_end, std::string(3000, 'a').data(), 3000), 3000);
  // A sender that never stops: Discard still returns.
  std::atomic<bool> stop{false};
  std::thread sender([&] {
    fcntl(pair.write_end, F_SETFL, O_NONBLOCK);
    const std::string chunk(512, 'b');
    while (!stop) (void)!write(pair.write_end, chunk.data(), chunk.size());
  });
  FdInput input;
  bool lost = false;
  input.Discard(pair.read_end, lost);
  stop = true;
  sender.join();
  EXPECT_FALSE(lost);
  EXPECT_FALSE(input.Waiting());
}

TEST(FdInput, DiscardLeavesBytesSentAfterItAndSeesAnEndOfFile) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  Pair pair{fds[0], fds[1]};
  ASSERT_EQ(write(pair.write_end, "old bytes", 9), 9);
  FdInput input;
  bool lost = false;
  input.Discard(pair.read_end, lost);
  ASSERT_EQ(write(pair.write_end, "N", 1), 1);
  input.Fill(pair.read_end, lost);
  EXPECT_EQ(input.Take(), 'N');
  EXPECT_EQ(input.Take(), -1);
  close(pair.write_end);
  pair.write_end = -1;
  input.Discard(pair.read_end, lost);
  EXPECT_TRUE(lost);
}

}  // namespace
}  // namespace platform
