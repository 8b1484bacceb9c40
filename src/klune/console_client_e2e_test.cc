// klune-console trusts only a door of its own user: the sysop's keys never go to, and nothing
// is shown from, a socket some other user made at the path.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "klune/bbs_node_test_util.h"
#include "testing/temp_dir.h"
#include "testing/test_users.h"

namespace {

constexpr const char* kGreeting = "DOOR-SCREEN\r\n";

// A console socket served by a child process (as `user` when given): it greets the first
// client and keeps the connection until that client leaves.
class FakeServer {
 public:
  // Forks a child that becomes `user`, if given, and serves the socket; the parent blocks on the
  // pipe until the child reports it is listening. If the child exits first, the read gets
  // end-of-file and ready() stays false.
  FakeServer(const std::string& path, const testing_support::TestUser* user) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      // The user is switched before the socket is made, so the socket file belongs to that user;
      // exit code 2 means the switch failed.
      if (user && !user->BecomeInChild()) _exit(2);
      int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::memcpy(addr.sun_path, path.c_str(), path.size());
      if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 1) != 0) {
        _exit(3);
      }
      (void)!write(ready[1], "r", 1);
      close(ready[1]);
      pollfd p{fd, POLLIN, 0};
      // With no client within 10 seconds the child ends with code 4 rather than hang.
      if (poll(&p, 1, 10000) <= 0) _exit(4);
      int client = accept(fd, nullptr, nullptr);
      (void)!send(client, kGreeting, std::strlen(kGreeting), MSG_NOSIGNAL);
      char buf[256];
      pollfd c{client, POLLIN, 0};
      // Drains the client until it closes or stays silent for 3 seconds, so the connection is held
      // open while the client decides.
      while (poll(&c, 1, 3000) > 0 && read(client, buf, sizeof buf) > 0) {
      }
      _exit(0);
    }
    // The parent drops its write end so that a child dying before writing gives end-of-file here,
    // not a block.
    close(ready[1]);
    char byte = 0;
    ready_ = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
  }
  // SIGKILL then waitpid, so no child outlives the test case even while it still waits in poll.
  ~FakeServer() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool ready() const { return ready_; }

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
};

struct ClientRun {
  // Stays -1 unless the client exits normally; a client killed at the deadline keeps -1.
  int code = -1;
  std::string out, err;
};

// klune-console attached to `path`, its keyboard a pipe that stays open and sends nothing.
ClientRun RunClient(const std::string& path) {
  int in[2], out[2], err[2];
  // The keyboard's write end in[1] stays open in the parent until after the kill, so the client
  // never sees end-of-input.
  EXPECT_EQ(pipe(in) | pipe(out) | pipe(err), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    execl(KLUNE_BIN_DIR "/klune-console", "klune-console", path.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  ClientRun run;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (bool open_out = true, open_err = true;
       (open_out || open_err) && std::chrono::steady_clock::now() < end;) {
    // A stream already closed gets fd -1, which poll skips.
    pollfd fds[2] = {{open_out ? out[0] : -1, POLLIN, 0}, {open_err ? err[0] : -1, POLLIN, 0}};
    if (poll(fds, 2, 200) <= 0) continue;
    char buf[4096];
    for (int i = 0; i < 2; ++i) {
      // POLLHUP is taken too, so a closed pipe is read once, returns 0 and is marked closed.
      if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? run.out : run.err).append(buf, static_cast<size_t>(n));
      } else {
        (i == 0 ? open_out : open_err) = false;
      }
    }
  }
  kill(pid, SIGKILL);  // no effect once it has ended
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) run.code = WEXITSTATUS(status);
  close(in[1]);
  close(out[0]);
  close(err[0]);
  return run;
}

TEST(ConsoleClient, AttachesToItsOwnUsersDoorAndRefusesAnotherUsersSocket) {
  // Making the second user and group needs root.
  if (!testing_support::RunningAsRoot()) GTEST_SKIP() << "needs root to make another user";
  testing_support::TempDir dir;
  // World-writable so the other user can create its socket in this folder.
  std::filesystem::permissions(dir.path(), std::filesystem::perms(0777));
  testing_support::TestGroup group("klunetstg");
  testing_support::TestUser squatter("klunetst1", group);
  ASSERT_TRUE(squatter.ok());
  {
    SCOPED_TRACE("a server of the sysop's own user");
    const std::string path = (dir.path() / "own.sock").string();
    FakeServer server(path, nullptr);
    ASSERT_TRUE(server.ready());
    ClientRun run = RunClient(path);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find(kGreeting), std::string::npos) << run.out;
  }
  {
    SCOPED_TRACE("a server of another user at the path");
    const std::string path = (dir.path() / "squat.sock").string();
    FakeServer server(path, &squatter);
    ASSERT_TRUE(server.ready());
    ClientRun run = RunClient(path);
    // Refused with exit code 1, naming the owner's uid, and the greeting never reaches standard
    // output.
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("served by another user (uid " + std::to_string(squatter.uid()) + ")"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.out.find(kGreeting), std::string::npos) << run.out;
  }
}

TEST(ConsoleSocket, ADoorThatCannotMakeItsSocketLogsItAndPlaysOn) {
  klune::BbsNode node(45);
  // Some other file where the socket should go: never removed, the console stays off.
  node.dir().Write("node1.sock", "not a socket\n");
  auto door = node.Start("", {"KLUNE_SYSOP_SOCKET=" + (node.dir().path() / "node1.sock").string()});
  door->Pump(5000, "Instructions");
  door->HangUpCaller();
  EXPECT_EQ(door->WaitExit(3000), 0);
  // Only the log's first 34 characters are compared.
  EXPECT_EQ(node.dir().Read("HATCHW.ERR").substr(0, 34), "Hatchway: ERROR #  58  in Line 16 ");
  EXPECT_EQ(node.dir().Read("node1.sock"), "not a socket\n");
  // The caller hung up at the first prompt and the minutes-left line is still 45.
  EXPECT_EQ(node.MinutesLeftLine(), "45");
}

}  // namespace
