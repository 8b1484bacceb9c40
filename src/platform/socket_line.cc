/*
 * Checks that an inherited descriptor is a connected stream socket and wraps it as the caller's
 * line, with the one descriptor serving both reading and writing.
 */
#include "platform/socket_line.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace platform {

bool IsOpenSocket(int fd) {
  if (fd < 0) return false;
  struct stat st {};
  // fstat fails on a closed descriptor, and S_ISSOCK rules out files, pipes and terminals before
  // the socket type is asked.
  if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
  int type = 0;
  socklen_t length = sizeof type;
  return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_STREAM;
}

std::string SocketNotConnectedReason(int fd) {
  int listening = 0;
  socklen_t length = sizeof listening;
  if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) == 0 && listening != 0)
    return "a listening socket";
  sockaddr_storage peer{};
  socklen_t peer_length = sizeof peer;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_length) != 0)
    return "a socket with no peer connected";
  return "";
}

std::unique_ptr<CallerLine> OpenSocketLine(int fd) {
  // FD_CLOEXEC is added to the flags already set; if F_GETFD fails, the flags are left untouched.
  const int flags = fcntl(fd, F_GETFD);
  if (flags >= 0) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  return std::make_unique<StdioCallerLine>(fd, fd);
}

}  // namespace platform
