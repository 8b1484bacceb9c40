/*
 * Tests the sysop console against a real Unix-domain socket in a temporary folder per process: a
 * client of the door's own user attaches and its keys arrive translated, a client of another user
 * is dropped, and an ordinary file at the path survives.
 */
#include "platform/sysop_console_socket.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace platform {
namespace {

namespace fs = std::filesystem;

// Returns -1 and closes the socket when the connect fails; the zeroed address leaves the copied
// path NUL-terminated.
int Connect(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size());
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

class ConsoleSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    signal(SIGPIPE, SIG_IGN);  // as the door has it: a sysop who left is EPIPE, not death
    // The process id in the folder name keeps test processes running at the same time apart.
    dir_ = fs::temp_directory_path() / ("console_" + std::to_string(getpid()));
    fs::create_directories(dir_);
    path_ = (dir_ / "node1.sock").string();
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
  std::string path_;
  AnsiScreen screen_;
};

TEST_F(ConsoleSocketTest, OwnUserAttachesAndKeysArrive) {
  SysopConsoleSocket console(path_, screen_);
  ASSERT_TRUE(console.ok());
  struct stat st {};
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  int fd = Connect(path_);
  ASSERT_GE(fd, 0);
  // Six bytes: 'a', then the escape sequence ESC [ 2 1 ~.
  ASSERT_EQ(write(fd, "a\x1b[21~", 6), 6);
  std::string keys;
  // ReadKey takes the sysop in and reads without blocking, so the loop polls up to 50 times, 2 ms
  // apart, until the three key bytes are in.
  for (int i = 0; i < 50 && keys.size() < 3; ++i) {
    keys += console.ReadKey();
    usleep(2000);
  }
  EXPECT_TRUE(console.attached());
  EXPECT_EQ(keys, std::string("a\0\x44", 3));  // "a", then F10
  close(fd);
  // Once the client closes, ReadKey sees the terminal closed and detaches; the loop waits for
  // that.
  for (int i = 0; i < 50 && console.attached(); ++i) {
    console.ReadKey();
    usleep(2000);
  }
  EXPECT_FALSE(console.attached());  // the sysop left; the door goes on
}

TEST_F(ConsoleSocketTest, OtherUsersAreTurnedAway) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  SysopConsoleSocket console(path_, screen_);
  ASSERT_TRUE(console.ok());
  chmod(path_.c_str(), 0666);  // even with the file opened up, the peer check holds
  pid_t pid = fork();
  if (pid == 0) {
    // Exit codes 3 and 4 tell a failed setuid or connect apart from the wrong outcome 5.
    if (setuid(65534) != 0) _exit(3);
    int fd = Connect(path_);
    if (fd < 0) _exit(4);
    (void)!write(fd, "x", 1);
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, 2000);
    char c;
    // Closed (or reset) by the door without a word; an accepted sysop gets the screen.
    _exit(read(fd, &c, 1) <= 0 ? 0 : 5);
  }
  // Each ReadKey lets the console accept and turn away the peer, so every key is empty; up to 200
  // rounds of 5 ms wait for the child.
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(console.ReadKey(), "");
    usleep(5000);
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      EXPECT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 0);
      EXPECT_FALSE(console.attached());
      return;
    }
  }
  ADD_FAILURE() << "the other user's client did not finish";
}

TEST_F(ConsoleSocketTest, AnOrdinaryFileAtThePathIsLeftAlone) {
  // The constructor refuses a path holding something other than a socket and must leave its
  // content as it was.
  std::ofstream(path_) << "precious";
  SysopConsoleSocket console(path_, screen_);
  EXPECT_FALSE(console.ok());
  std::ifstream in(path_);
  std::string content;
  in >> content;
  EXPECT_EQ(content, "precious");
}

}  // namespace
}  // namespace platform
