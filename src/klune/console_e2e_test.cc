// The sysop's console of a door started by a BBS with the caller on standard input/output:
// attached through KLUNE_SYSOP_SOCKET, it shows the local screen and takes the sysop's keys.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "klune/bbs_node_test_util.h"
#include "klune/socket_door_test_util.h"
#include "testing/virtual_terminal.h"

namespace {

using klune::BbsNode;
using testing_support::PtyProcess;

// The sysop's end of the console socket, as klune-console holds it.
class ConsoleClient {
 public:
  explicit ConsoleClient(const std::string& path) {
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size());
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~ConsoleClient() { close(fd_); }
  bool connected() const { return connected_; }
  void Type(std::string_view keys) {
    (void)!send(fd_, keys.data(), keys.size(), MSG_NOSIGNAL);
  }
  // Reads what the door drew, while the door process is pumped too.
  template <typename Door>
  void Pump(Door& door, int ms, std::string_view until = {}) {
    for (int waited = 0; waited < ms; waited += 50) {
      door.Pump(25);
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 25) > 0) {
        char buf[4096];
        ssize_t n = recv(fd_, buf, sizeof buf, 0);
        if (n > 0) screen.FeedUtf8(std::string_view(buf, static_cast<size_t>(n)));
      }
      if (!until.empty() && screen.Contains(until)) return;
    }
  }
  testing_support::VirtualTerminal screen;

 private:
  int fd_ = -1;
  bool connected_ = false;
};

TEST(SysopConsoleSocket, ChatWithTheCallerThenSendHimBack) {
  BbsNode node(45);
  const std::string socket_path = (node.dir().path() / "node1.sock").string();
  auto door = node.Start("", {"KLUNE_SYSOP_SOCKET=" + socket_path});
  door->Pump(5000, "Instructions");

  struct stat st {};
  ASSERT_EQ(stat(socket_path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // only the door's own user gets in

  ConsoleClient sysop(socket_path);
  ASSERT_TRUE(sysop.connected());
  sysop.Type("\x1b[21~");  // F10: chat
  sysop.Pump(*door, 3000, "Sysop CHAT active");
  ASSERT_TRUE(sysop.screen.Contains("Sysop CHAT active at 12:00")) << sysop.screen.Dump();
  EXPECT_TRUE(sysop.screen.Contains("HOME=Help"));  // the status rows come along
  door->TypeAsCaller("hello sysop\r");
  sysop.Pump(*door, 3000, "hello sysop");
  sysop.Type("hi caller\r");
  sysop.Pump(*door, 3000, "hi caller");
  door->Pump(500, "hi caller");
  testing_support::VirtualTerminal caller;
  caller.Feed(door->caller_output());
  EXPECT_TRUE(caller.Contains("hello sysop")) << caller.Dump();
  EXPECT_TRUE(caller.Contains("hi caller"));
  EXPECT_TRUE(sysop.screen.Contains("hello sysop"));

  sysop.Type("\x1b");  // Esc ends the chat
  door->Pump(3000, "Sysop CHAT ended");
  door->TypeAsCaller("\r");  // the caller answers "Press ENTER"
  sysop.Pump(*door, 3000, "Instructions");
  // The screen the chat interrupted comes back on both sides.
  EXPECT_TRUE(sysop.screen.Contains("Want Instructions?")) << sysop.screen.Dump();
  EXPECT_FALSE(sysop.screen.Contains("hello sysop"));
  door->Pump(500);
  testing_support::VirtualTerminal repainted;
  repainted.Feed(door->caller_output());
  EXPECT_TRUE(repainted.Contains("Want Instructions?")) << repainted.Dump();

  sysop.Type("\x1b[19~");  // F8: back to the BBS
  EXPECT_EQ(door->WaitExit(5000), 0);
  testing_support::VirtualTerminal after;
  after.Feed(door->caller_output());
  EXPECT_TRUE(after.Contains("Thank you for using KLUNE")) << after.Dump();
  EXPECT_EQ(node.MinutesLeftLine(), "45");
  EXPECT_NE(stat(socket_path.c_str(), &st), 0);  // the socket is gone with the door
}

// The caller on a socket DOOR32.SYS names, the door without a terminal: the console is
// made all the same and works both ways.
TEST(SysopConsoleSocket, WorksWhenTheCallerIsOnADoor32Socket) {
  testing_support::TempDir dir;
  dir.Write("node1/door32.sys", klune::Door32Sys(2, "5", "SOCKET CALLER"));
  klune::WriteKluneConfig(dir, dropfiles::UpperCase((dir.path() / "node1/door32.sys").string()));
  const std::string socket_path = (dir.path() / "node1.sock").string();
  std::vector<std::string> env = testing_support::FakeTimeEnv("2026-03-02 12:00:05");
  env.push_back("KLUNE_SYSOP_SOCKET=" + socket_path);
  klune::SocketDoor door({dir.path(), {"KLUNE.CFG"}, env, 5, false, false});
  door.Pump(8000, "Instructions");
  ASSERT_NE(door.data().find("Instructions"), std::string::npos) << door.terminal().Dump();

  ConsoleClient sysop(socket_path);
  ASSERT_TRUE(sysop.connected());
  sysop.Pump(door, 3000, "Want Instructions?");
  EXPECT_TRUE(sysop.screen.Contains("Want Instructions?")) << sysop.screen.Dump();
  EXPECT_TRUE(sysop.screen.Contains("SOCKET CALLER")) << sysop.screen.Dump();  // status rows
  sysop.Type("\x1b[19~");  // F8: back to the BBS
  EXPECT_EQ(door.WaitExit(5000), 0);
  EXPECT_TRUE(door.terminal().Contains("Thank you for using KLUNE")) << door.terminal().Dump();
  EXPECT_EQ(dir.Read("HATCHW.ERR"), "");
  struct stat st {};
  EXPECT_NE(stat(socket_path.c_str(), &st), 0);
}

}  // namespace
