#include "platform/fd_io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <utility>

#include "platform/signals.h"

namespace platform {

namespace {

// The longest a wait on the line goes without looking for SIGHUP/SIGTERM.
constexpr int kSignalCheckMillis = 200;

int64_t NowMillis() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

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

void FdInput::Discard(int fd, bool& lost) {
  Clear();
  if (fd < 0 || lost) return;
  int pending = 0;
  // Where the descriptor cannot tell what it holds, one chunk is taken as what was there.
  if (ioctl(fd, FIONREAD, &pending) != 0) pending = 512;
  // At least one read, so that an end of file already there is seen.
  for (long left = std::max(pending, 1); left > 0 && !lost && !HangupSignalled();) {
    Fill(fd, lost);
    if (!Waiting()) break;
    left -= static_cast<long>(buffer_.size());
    Clear();
  }
}

int WriteAll(int fd, std::string_view bytes, const WriteOptions& options) {
  off_t offset = options.offset;
  int64_t stalled = 0;  // milliseconds waited since the last byte was taken
  while (!bytes.empty()) {
    if (options.stop_on_hangup && HangupSignalled()) return EINTR;
    ssize_t n;
    if (options.use_send) {
      n = send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    } else if (offset >= 0) {
      n = pwrite(fd, bytes.data(), bytes.size(), offset);
    } else {
      n = write(fd, bytes.data(), bytes.size());
    }
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      if (offset >= 0) offset += n;
      stalled = 0;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && options.stall_millis >= 0) {
      // Nothing taken for too long: the other side has stopped reading.
      if (stalled >= options.stall_millis) return ETIMEDOUT;
      const int64_t start = NowMillis();
      pollfd p{fd, POLLOUT, 0};
      const int slice =
          static_cast<int>(std::min<int64_t>(kSignalCheckMillis, options.stall_millis - stalled));
      const int r = poll(&p, 1, slice);
      stalled += NowMillis() - start;
      if (r < 0 && errno != EINTR) return errno;
      if (r > 0 && !(p.revents & POLLOUT) && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
        return EPIPE;
      }
    } else {
      return n < 0 ? errno : EIO;  // EPIPE, EIO, ENOSPC...: the write cannot go on
    }
  }
  return 0;
}

bool WriteAllOrLose(int fd, std::string_view bytes, int stall_millis, bool use_send) {
  WriteOptions options;
  options.use_send = use_send;
  options.stall_millis = stall_millis;
  options.stop_on_hangup = true;
  return WriteAll(fd, bytes, options) == 0;
}

CallerOutput::CallerOutput(int fd) : fd_(fd), write_fd_(fd) {
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || S_ISREG(st.st_mode)) return;
  if (S_ISSOCK(st.st_mode)) {
    method_ = Method::kSend;
    return;
  }
  const std::string own = "/proc/self/fd/" + std::to_string(fd);
  UniqueFd reopened(open(own.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (reopened.get() >= 0) {
    // Only the same file will do: opening a multiplexer again (the master side of a
    // pseudo-terminal, /dev/ptmx) would give a new one, not the caller's line.
    struct stat again {};
    unsigned pty = 0, pty_again = 0;
    const bool master = ioctl(fd, TIOCGPTN, &pty) == 0;
    const bool same_master =
        !master || (ioctl(reopened.get(), TIOCGPTN, &pty_again) == 0 && pty == pty_again);
    if (fstat(reopened.get(), &again) == 0 && again.st_dev == st.st_dev &&
        again.st_ino == st.st_ino && again.st_rdev == st.st_rdev && same_master) {
      own_ = std::move(reopened);
      write_fd_ = own_.get();
      method_ = Method::kOwnDescription;
      return;
    }
    reopened.Reset();
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK)) return;  // already non-blocking: nothing to change
  if (flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0) {
    saved_flags_ = flags;
    method_ = Method::kSharedFlags;
  }
}

CallerOutput::~CallerOutput() { Restore(); }

bool CallerOutput::Write(std::string_view bytes, int stall_millis) {
  if (write_fd_ < 0) return false;
  return WriteAllOrLose(write_fd_, bytes, stall_millis, method_ == Method::kSend);
}

void CallerOutput::Restore() {
  if (own_.get() >= 0) {
    own_.Reset();
    write_fd_ = -1;
  }
  if (saved_flags_ >= 0) {
    fcntl(fd_, F_SETFL, saved_flags_);
    saved_flags_ = -1;
    write_fd_ = -1;
  }
}

}  // namespace platform
