#ifndef PLATFORM_SYSOP_CONSOLE_SOCKET_H_
#define PLATFORM_SYSOP_CONSOLE_SOCKET_H_

#include <memory>
#include <string>

#include "platform/ansi_screen.h"
#include "platform/keyboard.h"
#include "platform/local_terminal.h"
#include "platform/unique_fd.h"

namespace platform {

// The sysop's console of a door whose caller is on standard input/output, where the door has
// no terminal of its own: a Unix-domain socket the sysop attaches to with klune-console. While
// attached, the sysop sees the local screen and the keys act as at a local console; a sysop
// can detach and attach again at any time.
//
// Only the door's own user gets in: the socket is created with mode 0600, and a peer whose
// user id (SO_PEERCRED) differs from the door's is turned away.
class SysopConsoleSocket : public Keyboard {
 public:
  // Listens at `path`. A stale socket left by an earlier run is replaced; any other kind of
  // file at `path` is left alone and the console stays off (ok() false).
  SysopConsoleSocket(std::string path, const AnsiScreen& screen);
  ~SysopConsoleSocket() override;  // closes the sockets and removes the socket file
  SysopConsoleSocket(const SysopConsoleSocket&) = delete;
  SysopConsoleSocket& operator=(const SysopConsoleSocket&) = delete;

  bool ok() const { return listen_fd_.get() >= 0; }
  // Why the console is off (an errno value): EEXIST for another kind of file at the path,
  // EACCES for a socket of another user, ENAMETOOLONG for a path too long; 0 when ok().
  int error() const { return error_; }
  bool attached() const { return terminal_ != nullptr; }

  // Takes a waiting sysop in, then returns the attached sysop's next key.
  std::string ReadKey() override;
  // The attached sysop's socket, else the listening socket (so a wait wakes for a newcomer).
  int WaitFd() const override;

  // Draws what changed on the attached sysop's screen.
  void Refresh();
  // Runs the sysop's shell on a pseudo-terminal relayed to the attached sysop; returns when
  // the shell ends. Does nothing when nobody is attached.
  void RunShell(const std::string& shell);

 private:
  void Accept();
  void Detach();

  std::string path_;
  const AnsiScreen& screen_;
  UniqueFd listen_fd_;
  UniqueFd client_fd_;
  int error_ = 0;
  std::unique_ptr<LocalTerminal> terminal_;
};

}  // namespace platform

#endif  // PLATFORM_SYSOP_CONSOLE_SOCKET_H_
