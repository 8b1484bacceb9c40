// The sysop's side of a door's console socket (klune-console).
#include "platform/console_client.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/fd_io.h"
#include "platform/unique_fd.h"

namespace {

constexpr char kDetachKey = 0x1D;  // Ctrl-]

// The door's screen is drawn on the terminal's alternate screen, so the sysop's own screen
// comes back as it was on detach; the door's colours, hidden cursor and wrap mode are undone
// first, and the cursor goes back where the terminal reported it before attaching (the door's
// own cursor saves would overwrite a saved cursor of the terminal's).
constexpr char kAttachScreen[] = "\x1b[?1049h\x1b[H\x1b[2J";
constexpr char kDetachScreen[] = "\x1b[0m\x1b[?25h\x1b[?7h\x1b[?1049l";

bool WriteBytes(int fd, const char* data, size_t size) {
  return platform::WriteAll(fd, std::string_view(data, size)) == 0;
}

// Asks the terminal (in raw mode) where its cursor is: "ESC [ row ; col R" within half a
// second. False when it does not answer.
bool CursorPosition(int& row, int& col) {
  if (!WriteBytes(STDOUT_FILENO, "\x1b[6n", 4)) return false;
  std::string reply;
  for (;;) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, 500) <= 0) return false;
    char c;
    if (read(STDIN_FILENO, &c, 1) != 1) return false;
    reply += c;
    if (c == 'R') break;
    if (reply.size() > 32) return false;
  }
  const size_t esc = reply.rfind("\x1b[");
  return esc != std::string::npos &&
         std::sscanf(reply.c_str() + esc, "\x1b[%d;%dR", &row, &col) == 2;
}

}  // namespace

namespace platform {

int AttachConsole(const std::string& path) {
  sockaddr_un addr{};
  if (path.size() >= sizeof addr.sun_path) {
    std::fprintf(stderr, "klune-console: socket path too long\n");
    return 2;
  }
  UniqueFd socket_fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));  // closed on every return
  const int fd = socket_fd.get();
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size());
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    std::fprintf(stderr, "klune-console: cannot attach to %s: %s\n", path.c_str(),
                 std::strerror(errno));
    return 1;
  }
  // The keys typed here go to whoever listens at the path: only a door of this same user is
  // trusted with them (and with writing to this terminal).
  ucred cred{};
  socklen_t cred_size = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &cred_size) != 0) {
    std::fprintf(stderr, "klune-console: cannot check who listens at %s: %s\n", path.c_str(),
                 std::strerror(errno));
    return 1;
  }
  if (cred.uid != geteuid()) {
    std::fprintf(stderr,
                 "klune-console: %s is served by another user (uid %u), not by this door's "
                 "user; not attaching\n",
                 path.c_str(), static_cast<unsigned>(cred.uid));
    return 1;
  }
  termios saved{};
  const bool tty = tcgetattr(STDIN_FILENO, &saved) == 0;
  const bool screen = isatty(STDOUT_FILENO) != 0;
  if (tty) {
    termios raw = saved;
    cfmakeraw(&raw);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  int cursor_row = 0, cursor_col = 0;
  const bool cursor_known = tty && screen && CursorPosition(cursor_row, cursor_col);
  // ESC 7: the terminal saves its cursor.
  if (screen && !cursor_known) WriteBytes(STDOUT_FILENO, "\0337", 2);
  if (screen) WriteBytes(STDOUT_FILENO, kAttachScreen, sizeof kAttachScreen - 1);
  char buf[4096];
  for (bool open = true; open;) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {fd, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents & (POLLIN | POLLHUP)) {
      ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
      if (n <= 0 || std::memchr(buf, kDetachKey, static_cast<size_t>(n)) != nullptr) break;
      open = WriteBytes(fd, buf, static_cast<size_t>(n));
    }
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      ssize_t n = read(fd, buf, sizeof buf);
      open = n > 0 && WriteBytes(STDOUT_FILENO, buf, static_cast<size_t>(n));
    }
  }
  if (screen) {
    std::string restore = kDetachScreen;
    if (cursor_known) {
      restore += "\x1b[" + std::to_string(cursor_row) + ";" + std::to_string(cursor_col) + "H";
    } else {
      restore += "\0338";  // ESC 8: the terminal puts back the cursor it saved
    }
    WriteBytes(STDOUT_FILENO, restore.data(), restore.size());
  }
  if (tty) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  // On a line of its own: from column 1 of the line the cursor is back on, or after a break
  // when the output was not a terminal.
  std::printf(screen ? "\rklune-console: detached\n" : "\nklune-console: detached\n");
  std::fflush(stdout);
  return 0;
}

}  // namespace platform
