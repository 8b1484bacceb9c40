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
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    error_ = errno;
    return;
  }
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path_.c_str(), path_.size());
  // Created 0600 from the first moment: nobody else can connect even before the chmod.
  mode_t old_mask = umask(0177);
  int bound = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  umask(old_mask);
  if (bound != 0 || chmod(path_.c_str(), 0600) != 0 || listen(fd, 1) != 0) {
    error_ = errno;
    if (bound == 0) unlink(path_.c_str());
    close(fd);
    return;
  }
  listen_fd_ = fd;
}

SysopConsoleSocket::~SysopConsoleSocket() {
  Detach();
  if (listen_fd_ >= 0) {
    close(listen_fd_);
    unlink(path_.c_str());
  }
}

void SysopConsoleSocket::Accept() {
  if (listen_fd_ < 0 || attached()) return;
  int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return;
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != geteuid()) {
    close(fd);  // somebody else's process: not a sysop of this door
    return;
  }
  client_fd_ = fd;
  terminal_ = std::make_unique<LocalTerminal>(client_fd_, client_fd_, screen_);
  terminal_->Refresh();
}

void SysopConsoleSocket::Detach() {
  terminal_.reset();
  if (client_fd_ >= 0) close(client_fd_);
  client_fd_ = -1;
}

std::string SysopConsoleSocket::ReadKey() {
  Accept();
  if (!terminal_) return "";
  std::string key = terminal_->ReadKey();
  if (terminal_->Closed()) Detach();  // the sysop left; the door goes on headless
  return key;
}

int SysopConsoleSocket::WaitFd() const { return attached() ? client_fd_ : listen_fd_; }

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
    // Relay the sysop's keys to the shell and its output back until the shell ends.
    char buf[4096];
    for (bool open = true; open;) {
      pollfd fds[2] = {{client_fd_, POLLIN, 0}, {master, POLLIN, 0}};
      if (poll(fds, 2, 1000) < 0 && errno != EINTR) break;
      if (fds[0].revents & POLLIN) {
        ssize_t n = read(client_fd_, buf, sizeof buf);
        if (n > 0) {
          if (write(master, buf, static_cast<size_t>(n)) < 0) open = false;
        } else if (n == 0) {
          kill(pid, SIGHUP);  // the sysop went away in the middle of the shell
          open = false;
        }
      }
      if (fds[1].revents & (POLLIN | POLLHUP)) {
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) {
          open = false;
        } else {
          WriteAll(client_fd_, std::string_view(buf, static_cast<size_t>(n)));
        }
      }
    }
    close(master);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (terminal_) terminal_->Resume();
}

}  // namespace platform
