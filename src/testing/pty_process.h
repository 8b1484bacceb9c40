#ifndef TESTING_PTY_PROCESS_H_
#define TESTING_PTY_PROCESS_H_

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace testing_support {

// A real program started on a pseudo-terminal (80 x 25 unless told), as a sysop would start it at a
// console: tests type keys into it and read what it drew. Optionally the program's standard
// input and output are instead one end of a socket pair (a BBS handing the caller over), with
// the pseudo-terminal still its controlling terminal.
class PtyProcess {
 public:
  struct Options {
    std::filesystem::path program;
    std::vector<std::string> args;
    std::filesystem::path cwd;
    std::vector<std::string> env;  // "NAME=value" added to the inherited environment
    bool caller_on_socket = false;  // stdin/stdout on a socket pair instead of the pty
    int rows = 25;  // the terminal's size
    int cols = 80;
    // With caller_on_socket: standard error on the caller's socket too (as some BBSes hand
    // all three over), instead of the pty.
    bool stderr_to_caller = false;
    // With caller_on_socket: the program's send buffer on the socket, in bytes (0: the
    // system's default), so that a caller who stops reading fills it quickly.
    int caller_send_buffer = 0;
  };
  explicit PtyProcess(const Options& options);
  ~PtyProcess();  // kills the program if it is still running
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  // Sends bytes to the program's terminal (keys at the console).
  void TypeAtConsole(std::string_view keys);
  // Sends bytes as the caller (the socket), when caller_on_socket.
  void TypeAsCaller(std::string_view bytes);
  // Reads whatever arrives within `for_ms` milliseconds (stops early when `until` text shows
  // up in the output read so far, if given).
  void Pump(int for_ms, std::string_view until = {});
  const std::string& console_output() const { return console_; }
  const std::string& caller_output() const { return caller_; }
  // Closes the caller's end of the socket (a hang-up).
  void HangUpCaller();
  // Shuts down one direction of the caller's end of the socket (shutdown(2) SHUT_RD/SHUT_WR).
  void ShutdownCaller(int how);
  // From now on Pump and WaitExit leave the caller's socket unread (a caller who never reads).
  void StopReadingCaller() { read_caller_ = false; }
  // The caller's end of the socket, -1 once hung up.
  int caller_fd() const { return caller_fd_; }
  void Signal(int sig);
  // Gives the terminal a new size, as a resized window does (the program gets SIGWINCH).
  void Resize(int rows, int cols);
  // Waits up to `ms` for the program to end; returns its exit code, or -1 if it is still
  // running, -2 if it died of a signal.
  int WaitExit(int ms);
  // Like WaitExit, but answers every pause on the way out (lists, "Press ENTER") with `keys`,
  // sent as the caller (or at the console when the caller is not on a socket) every 300 ms.
  int AnswerPausesUntilExit(int ms, std::string_view keys = "E\r");
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  int caller_fd_ = -1;
  std::string console_;
  std::string caller_;
  bool exited_ = false;
  int status_ = 0;
  bool read_caller_ = true;
};

// The faketime settings for a real program: the local clock starts at `when`
// ("2026-03-01 12:00:00") and runs on; TZ is UTC; the ASan runtime is preloaded first when
// this build uses it.
std::vector<std::string> FakeTimeEnv(const std::string& when);

// The faketime settings for a clock that stands still at `when` ("2026-03-01 12:00:00"), the
// monotonic clock left running; TZ is UTC. Nothing about the sanitizer runtime.
std::vector<std::string> FrozenFakeTimeEnv(const std::string& when);

// This machine's libfaketime, as the build found it.
const char* FakeTimeLibrary();

}  // namespace testing_support

#endif  // TESTING_PTY_PROCESS_H_
