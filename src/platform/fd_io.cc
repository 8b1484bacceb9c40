#include "platform/fd_io.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/caller_line.h"

namespace platform {

void FdInput::Fill(int fd, bool& lost) {
  if (fd < 0 || lost || Waiting()) return;
  Clear();
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0) return;
  if (p.revents & POLLIN) {
    char buf[512];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      buffer_.assign(buf, static_cast<size_t>(n));
      return;
    }
    // 0 is an end of file; EIO is what a terminal whose other side went away answers.
    if (n == 0 || (errno != EAGAIN && errno != EINTR && errno != EWOULDBLOCK)) lost = true;
    return;
  }
  if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) lost = true;
}

int FdInput::Take() {
  if (!Waiting()) return -1;
  return static_cast<unsigned char>(buffer_[pos_++]);
}

void FdInput::Clear() {
  buffer_.clear();
  pos_ = 0;
}

bool WriteAllOrLose(int fd, std::string_view bytes, int stall_millis) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      if (HangupSignalled()) return false;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, stall_millis) <= 0 || (p.revents & (POLLHUP | POLLERR))) return false;
    } else {
      return false;  // EPIPE, EIO: the caller is gone
    }
  }
  return true;
}

}  // namespace platform
