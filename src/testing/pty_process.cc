/*
 * Runs a program under test on a pseudo-terminal that stands for the sysop's console, and
 * optionally puts the caller's side on one end of a Unix socket pair wired to its stdin and
 * stdout. The test types at the console by writing to the pty master and as the caller by sending
 * on its own socket end. Pump gathers both outputs into console_ and caller_ until a text appears,
 * the time runs out or a side hangs up. WaitExit reaps the child and then drains what is left, and
 * the destructor kills and reaps a child that is still running.
 */
#include "testing/pty_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace testing_support {

namespace {

// Retries after EINTR and after short writes; any other error or a zero-byte write ends the loop
// without reporting it.
void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

// The socket pair exists before the fork, so both processes hold both ends; each closes the end it
// does not use. The window size is set on the pty as it is created.
PtyProcess::PtyProcess(const Options& options) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.cols);
  int sockets[2] = {-1, -1};
  if (options.caller_on_socket && socketpair(AF_UNIX, SOCK_STREAM, 0, sockets) != 0) {
    throw std::runtime_error("socketpair failed");
  }
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  // In the child: exit code 126 means the working directory could not be entered, 127 that execv
  // failed.
  if (pid_ == 0) {
    if (options.caller_on_socket) {
      if (options.caller_send_buffer > 0) {
        setsockopt(sockets[1], SOL_SOCKET, SO_SNDBUF, &options.caller_send_buffer,
                   sizeof options.caller_send_buffer);
      }
      dup2(sockets[1], STDIN_FILENO);
      dup2(sockets[1], STDOUT_FILENO);
      if (options.stderr_to_caller) dup2(sockets[1], STDERR_FILENO);
      close(sockets[0]);
      close(sockets[1]);
    }
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    // putenv keeps pointers into the strings of options.env, which stay alive until execv replaces
    // the image. TERM is set afterwards, so it overrides any TERM in the list.
    for (const std::string& e : options.env) putenv(const_cast<char*>(e.c_str()));
    setenv("TERM", "xterm", 1);
    std::vector<char*> argv;
    std::string program = options.program.string();
    argv.push_back(program.data());
    // The arguments are copied because execv takes non-const char pointers.
    std::vector<std::string> args = options.args;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  if (options.caller_on_socket) {
    close(sockets[1]);
    caller_fd_ = sockets[0];
  }
  // The master is non-blocking, so a read after poll returns at once even when nothing is left.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

void PtyProcess::Resize(int rows, int cols) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  ioctl(master_, TIOCSWINSZ, &size);
}

PtyProcess::~PtyProcess() {
  if (!exited_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
  }
  if (master_ >= 0) close(master_);
  if (caller_fd_ >= 0) close(caller_fd_);
}

void PtyProcess::TypeAtConsole(std::string_view keys) { WriteAll(master_, keys); }

void PtyProcess::TypeAsCaller(std::string_view bytes) {
  // send() without SIGPIPE: a door that has already ended must not take the test with it.
  while (caller_fd_ >= 0 && !bytes.empty()) {
    ssize_t n = send(caller_fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void PtyProcess::HangUpCaller() {
  if (caller_fd_ >= 0) close(caller_fd_);
  caller_fd_ = -1;
}

void PtyProcess::ShutdownCaller(int how) {
  if (caller_fd_ >= 0) shutdown(caller_fd_, how);
}

void PtyProcess::Signal(int sig) {
  if (!exited_) kill(pid_, sig);
}

// Pump returns when `until` is found in either stream, when the deadline passes, when the console
// hangs up and no caller is being read, or when the caller socket reports end of file. The search
// runs before each poll, so text already gathered returns at once. A poll that times out or is
// interrupted loops back to the deadline check.
void PtyProcess::Pump(int for_ms, std::string_view until) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(for_ms);
  for (;;) {
    if (!until.empty() && (console_.find(until) != std::string::npos ||
                           caller_.find(until) != std::string::npos)) {
      return;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    const bool caller = caller_fd_ >= 0 && read_caller_;
    pollfd fds[2] = {{master_, POLLIN, 0}, {caller_fd_, POLLIN, 0}};
    int n = poll(fds, caller ? 2 : 1, static_cast<int>(left.count()));
    if (n <= 0) continue;
    char buf[4096];
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      ssize_t got = read(master_, buf, sizeof buf);
      if (got > 0) {
        console_.append(buf, static_cast<size_t>(got));
      } else if (fds[0].revents & (POLLHUP | POLLERR)) {
        // The program closed its terminal: nothing more will come from it.
        if (!caller) return;
        // A negative fd makes poll skip the closed console while the caller socket is still read.
        fds[0].fd = -1;
      }
    }
    if (caller && (fds[1].revents & (POLLIN | POLLHUP))) {
      ssize_t got = read(caller_fd_, buf, sizeof buf);
      if (got > 0) caller_.append(buf, static_cast<size_t>(got));
      if (got == 0) return;
    }
  }
}

// Returns the exit status, -2 when the program ended by a signal, and -1 when it is still running
// at the deadline. Pumping 20 ms between checks keeps both outputs drained, so the program is not
// held up by full buffers while the test waits.
int PtyProcess::WaitExit(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!exited_) {
    pid_t r = waitpid(pid_, &status_, WNOHANG);
    if (r == pid_) {
      exited_ = true;
      break;
    }
    if (std::chrono::steady_clock::now() >= end) return -1;
    Pump(20);
  }
  // What the program wrote just before it ended is still in the terminal or the socket: read
  // it up to the hang-up, which comes as soon as the buffers are empty.
  Pump(2000);
  if (WIFEXITED(status_)) return WEXITSTATUS(status_);
  return -2;
}

// Each 300 ms in which the program has not ended, the keys are sent to answer a pause prompt, on
// the caller socket if there is one. With ms = 1000 there are up to four waits and four sends,
// then one last check with WaitExit(0).
int PtyProcess::AnswerPausesUntilExit(int ms, std::string_view keys) {
  for (int waited = 0; waited < ms; waited += 300) {
    int code = WaitExit(300);
    if (code != -1) return code;
    if (caller_fd_ >= 0) {
      TypeAsCaller(keys);
    } else {
      TypeAtConsole(keys);
    }
  }
  return WaitExit(0);
}

const char* FakeTimeLibrary() { return KLUNE_FAKETIME_LIB; }

namespace {

// libfaketime preloaded with FAKETIME set to `faketime` ("@DATE TIME": starts then and runs on;
// "DATE TIME": stands still), the monotonic clock left alone, in UTC.
std::vector<std::string> FakeTimeSettings(const std::string& faketime) {
  // A monotonic clock left alone keeps the program's timeouts in real time; TZ=UTC makes local
  // time equal the faked time.
  return {std::string("LD_PRELOAD=") + FakeTimeLibrary(), "FAKETIME=" + faketime,
          "FAKETIME_DONT_FAKE_MONOTONIC=1", "TZ=UTC"};
}

}  // namespace

std::vector<std::string> FrozenFakeTimeEnv(const std::string& when) {
  return FakeTimeSettings(when);
}

// The "@" prefix makes the fake clock start at `when` and run on, instead of standing still as in
// FrozenFakeTimeEnv.
std::vector<std::string> FakeTimeEnv(const std::string& when) {
  std::vector<std::string> env = FakeTimeSettings("@" + when);
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer runtime is linked into the program; it need not come first in the preloads.
  env.push_back("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0");
#endif
  return env;
}

}  // namespace testing_support
