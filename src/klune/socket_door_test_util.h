#ifndef KLUNE_SOCKET_DOOR_TEST_UTIL_H_
#define KLUNE_SOCKET_DOOR_TEST_UTIL_H_

// The real klune program started as a Linux BBS starts a socket door: the caller's connection
// left open in the door's process under a descriptor number that DOOR32.SYS names, standard
// input/output elsewhere. The test holds the caller's end and plays a telnet client with an
// ANSI terminal (the libvterm test terminal, CP437 or UTF-8) that answers the door's
// position requests as a real one does.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "klune/bbs_node_test_util.h"
#include "testing/virtual_terminal.h"

namespace klune {

class SocketDoor {
 public:
  struct Options {
    std::filesystem::path cwd;
    std::vector<std::string> args;
    std::vector<std::string> env;
    int door_fd = 5;               // the descriptor number the door finds the caller on
    bool utf8_terminal = false;    // the caller's terminal reads UTF-8 (else CP437)
    bool caller_on_stdio = false;  // the socket is the door's standard input/output instead
  };
  // What else the door is started with.
  struct Extras {
    // A descriptor of the test's to hand over at door_fd instead of the caller's end (a
    // socket no caller is on); the test's end then stays unconnected to the door.
    int door_socket = -1;
    // Where the door's standard error goes (appended); /dev/null when empty.
    std::filesystem::path stderr_file;
    // Run the door as this user and group (with no other groups) and the BBS start script's
    // file mask 007, as a BBS running as its own user does; -1: as the test.
    uid_t run_as_uid = static_cast<uid_t>(-1);
    gid_t run_as_gid = static_cast<gid_t>(-1);
  };

  explicit SocketDoor(const Options& options) : SocketDoor(options, Extras{}) {}
  SocketDoor(const Options& options, const Extras& extras) : utf8_(options.utf8_terminal) {
    int sockets[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sockets) != 0) throw std::runtime_error("socketpair");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      // Everything the door gets is first moved above every descriptor the test holds, so
      // that no dup2 below lands on one still needed.
      const int null_fd = fcntl(open("/dev/null", O_RDWR), F_DUPFD, 100);
      const int caller = fcntl(sockets[1], F_DUPFD, 100);
      const int handed =
          extras.door_socket >= 0 ? fcntl(extras.door_socket, F_DUPFD, 100) : caller;
      close(sockets[0]);
      close(sockets[1]);
      if (options.caller_on_stdio) {
        dup2(caller, STDIN_FILENO);
        dup2(caller, STDOUT_FILENO);
      } else {
        dup2(null_fd, STDIN_FILENO);
        dup2(null_fd, STDOUT_FILENO);
        dup2(handed, options.door_fd);
      }
      if (extras.stderr_file.empty()) {
        dup2(null_fd, STDERR_FILENO);
      } else {
        const int err = open(extras.stderr_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        dup2(err, STDERR_FILENO);
        close(err);
      }
      for (int fd : {null_fd, caller, handed}) fcntl(fd, F_SETFD, FD_CLOEXEC);
      if (extras.run_as_uid != static_cast<uid_t>(-1)) {
        if (setgroups(0, nullptr) != 0 || setgid(extras.run_as_gid) != 0 ||
            setuid(extras.run_as_uid) != 0) {
          _exit(125);
        }
        umask(007);
      }
      if (chdir(options.cwd.c_str()) != 0) _exit(126);
      for (const std::string& e : options.env) putenv(const_cast<char*>(e.c_str()));
      std::vector<std::string> args = options.args;
      std::string program = kKlune;
      std::vector<char*> argv{program.data()};
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(sockets[1]);
    fd_ = sockets[0];
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  }
  ~SocketDoor() {
    if (!exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status_, 0);
    }
    HangUp();
  }
  SocketDoor(const SocketDoor&) = delete;
  SocketDoor& operator=(const SocketDoor&) = delete;

  void Send(std::string_view bytes) {
    while (fd_ >= 0 && !bytes.empty()) {
      ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
        pollfd p{fd_, POLLOUT, 0};
        poll(&p, 1, 100);
        continue;
      }
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }
  void HangUp() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

  // Reads for up to `ms`, until `until` shows in the data (telnet commands taken out).
  void Pump(int ms, std::string_view until = {}) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (fd_ >= 0 && !eof_) {
      if (!until.empty() && data_.find(until) != std::string::npos) return;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[4096];
      ssize_t got = read(fd_, buf, sizeof buf);
      if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
        eof_ = true;
        return;
      }
      if (got > 0) Take(std::string_view(buf, static_cast<size_t>(got)));
    }
  }

  // Reads until the data has grown past `size` bytes, for up to `ms`.
  void PumpPast(size_t size, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (data_.size() <= size && fd_ >= 0 && !eof_ && std::chrono::steady_clock::now() < end) {
      Pump(20);
    }
  }

  // Waits up to `ms` for the door to end: its exit code, -1 while it runs, -2 on a signal.
  int WaitExit(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!exited_) {
      if (waitpid(pid_, &status_, WNOHANG) == pid_) {
        exited_ = true;
        // What the door wrote just before it ended may still be in the socket: read it up to
        // the end of file, which comes as soon as the buffer is empty, the door's end closed.
        Pump(5000);
        break;
      }
      if (std::chrono::steady_clock::now() >= end) return -1;
      if (fd_ >= 0 && !eof_) {
        Pump(20);
      } else {
        usleep(10000);
      }
    }
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -2;
  }
  // Answers every pause on the way out with `keys` until the door ends.
  int AnswerPausesUntilExit(int ms, std::string_view keys = "E\r\n") {
    for (int waited = 0; waited < ms; waited += 300) {
      const int code = WaitExit(300);
      if (code != -1) return code;
      Send(keys);
    }
    return WaitExit(0);
  }

  const std::string& raw() const { return raw_; }            // every byte received
  const std::string& data() const { return data_; }          // without telnet commands
  const std::string& commands() const { return commands_; }  // IAC option commands received
  testing_support::VirtualTerminal& terminal() { return vt_; }
  pid_t pid() const { return pid_; }

 private:
  void Take(std::string_view bytes) {
    raw_ += bytes;
    std::string data;
    for (char ch : bytes) {
      const auto b = static_cast<unsigned char>(ch);
      switch (state_) {
        case 0:
          if (b == 255) {
            state_ = 1;
          } else {
            data.push_back(ch);
          }
          break;
        case 1:
          if (b == 255) {
            data.push_back(ch);
            state_ = 0;
          } else if (b >= 251) {
            commands_ += "\xff";
            commands_.push_back(ch);
            state_ = 2;
          } else if (b == 250) {
            state_ = 3;
          } else {
            state_ = 0;
          }
          break;
        case 2:
          commands_.push_back(ch);
          state_ = 0;
          break;
        case 3:
          if (b == 255) state_ = 4;
          break;
        case 4:
          state_ = b == 240 ? 0 : 3;
          break;
      }
    }
    data_ += data;
    if (utf8_) {
      vt_.FeedUtf8(data);
    } else {
      vt_.Feed(data);
    }
    const std::string replies = vt_.TakeReplies();
    if (!replies.empty()) Send(replies);
  }

  pid_t pid_ = -1;
  int fd_ = -1;
  int status_ = 0;
  bool exited_ = false;
  bool eof_ = false;
  bool utf8_;
  int state_ = 0;
  std::string raw_, data_, commands_;
  testing_support::VirtualTerminal vt_;
};

// The caller plays one roll and quits, answering the pauses on the way out; returns the
// door's exit code once all it sent has been read.
inline int PlayOneRoll(SocketDoor& door) {
  door.Pump(8000, "Instructions");
  EXPECT_NE(door.data().find("Instructions"), std::string::npos) << door.terminal().Dump();
  door.Send("n");
  door.Pump(3000, "Roll Dice");
  EXPECT_NE(door.data().find("Roll Dice"), std::string::npos) << door.terminal().Dump();
  door.Send("\r");
  door.Pump(700);
  door.Send("q");
  const int code = door.AnswerPausesUntilExit(15000, "E\r");
  door.Pump(2000);  // what the door sent last, up to the end of the line
  return code;
}

// KLUNE.CFG in `dir` from the sample, line 1 replaced by `drop_file_line`.
inline void WriteKluneConfig(const testing_support::TempDir& dir, const std::string& drop_file_line,
                             const std::string& name = "KLUNE.CFG") {
  dir.Write(name, SampleKluneConfig(drop_file_line));
}

// A DOOR32.SYS as a socket door's host writes it.
inline std::string Door32Sys(int comm_type, const std::string& handle, const std::string& name,
                             int node = 1, int minutes = 45) {
  return std::to_string(comm_type) + "\n" + handle + "\n38400\nTest BBS 1.0\n12\n" + name + "\n" +
         name + "\n60\n" + std::to_string(minutes) + "\n1\n" + std::to_string(node) + "\n";
}

}  // namespace klune

#endif  // KLUNE_SOCKET_DOOR_TEST_UTIL_H_
