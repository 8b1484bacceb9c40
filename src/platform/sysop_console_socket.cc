#include "platform/sysop_console_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/fd_io.h"

namespace platform {

SysopConsoleSocket::SysopConsoleSocket(std::string path, const AnsiScreen& screen)
    : path_(std::move(path)), screen_(screen) {
  sockaddr_un addr{};
  if (path_.empty() || path_.size() >= sizeof addr.sun_path) {
    error_ = ENAMETOOLONG;
    return;
  }
  struct stat st {};
  if (lstat(path_.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) {
      error_ = EEXIST;  // some other file: never removed
      return;
    }
    if (st.st_uid != geteuid()) {
      error_ = EACCES;  // somebody else's socket
      return;
    }
    unlink(path_.c_str());  // a socket of ours left by a door that died
  }
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (fd.get() < 0) {
    error_ = errno;
    return;
  }
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path_.c_str(), path_.size());
  // Created 0600 from the first moment: nobody else can connect even before the chmod.
  mode_t old_mask = umask(0177);
  int bound = bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  umask(old_mask);
  if (bound != 0 || chmod(path_.c_str(), 0600) != 0 || listen(fd.get(), 1) != 0) {
    error_ = errno;
    if (bound == 0) unlink(path_.c_str());
    return;  // fd closes the socket
  }
  listen_fd_ = std::move(fd);
}

SysopConsoleSocket::~SysopConsoleSocket() {
  Detach();
  if (listen_fd_.get() >= 0) {
    listen_fd_.Reset();
    unlink(path_.c_str());
  }
}

void SysopConsoleSocket::Accept() {
  if (listen_fd_.get() < 0 || attached()) return;
  UniqueFd fd(accept4(listen_fd_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
  if (fd.get() < 0) return;
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != geteuid()) {
    return;  // somebody else's process, not a sysop of this door: fd closes the connection
  }
  client_fd_ = std::move(fd);
  terminal_ = std::make_unique<LocalTerminal>(client_fd_.get(), client_fd_.get(), screen_);
  terminal_->Refresh();
}

void SysopConsoleSocket::Detach() {
  terminal_.reset();
  client_fd_.Reset();
}

std::string SysopConsoleSocket::ReadKey() {
  Accept();
  if (!terminal_) return "";
  std::string key = terminal_->ReadKey();
  if (terminal_->Closed()) Detach();  // the sysop left; the door goes on headless
  return key;
}

int SysopConsoleSocket::WaitFd() const { return attached() ? client_fd_.get() : listen_fd_.get(); }

void SysopConsoleSocket::Refresh() {
  if (terminal_) terminal_->Refresh();
}

void SysopConsoleSocket::RunShell(const std::string& shell) {
  if (!terminal_) return;
  terminal_->Suspend();
  int master = -1;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    signal(SIGPIPE, SIG_DFL);
    execl(shell.c_str(), shell.c_str(), "-i", static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid > 0) {
    UniqueFd pty(master);
    // Relay the sysop's keys to the shell and its output back until the shell ends.
    char buf[4096];
    for (bool open = true; open;) {
      pollfd fds[2] = {{client_fd_.get(), POLLIN, 0}, {pty.get(), POLLIN, 0}};
      if (poll(fds, 2, 1000) < 0 && errno != EINTR) break;
      if (fds[0].revents & POLLIN) {
        ssize_t n = read(client_fd_.get(), buf, sizeof buf);
        if (n > 0) {
          if (write(pty.get(), buf, static_cast<size_t>(n)) < 0) open = false;
        } else if (n == 0) {
          kill(pid, SIGHUP);  // the sysop went away in the middle of the shell
          open = false;
        }
      }
      if (fds[1].revents & (POLLIN | POLLHUP)) {
        ssize_t n = read(pty.get(), buf, sizeof buf);
        if (n <= 0) {
          open = false;
        } else {
          WriteAll(client_fd_.get(), std::string_view(buf, static_cast<size_t>(n)));
        }
      }
    }
    pty.Reset();  // the shell's terminal goes away before we wait for the shell
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (terminal_) terminal_->Resume();
}

}  // namespace platform
