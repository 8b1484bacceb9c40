#include "platform/caller_line.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {
volatile sig_atomic_t g_hangup = 0;
void OnHangup(int) { g_hangup = 1; }
}  // namespace

void InstallHangupSignals() {
  struct sigaction sa {};
  sa.sa_handler = OnHangup;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGHUP, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

bool HangupSignalled() { return g_hangup != 0; }

struct StdioCallerLine::Saved {
  termios tio{};
  bool is_tty = false;
  int in_flags = 0;
};

StdioCallerLine::StdioCallerLine(int in_fd, int out_fd)
    : in_fd_(in_fd), out_fd_(out_fd), saved_(std::make_unique<Saved>()) {
  saved_->in_flags = fcntl(in_fd_, F_GETFL);
  if (isatty(in_fd_) && tcgetattr(in_fd_, &saved_->tio) == 0) {
    saved_->is_tty = true;
    termios raw = saved_->tio;
    cfmakeraw(&raw);
    tcsetattr(in_fd_, TCSANOW, &raw);
  }
}

StdioCallerLine::~StdioCallerLine() { ClosePort(); }

void StdioCallerLine::ClosePort() {
  if (saved_ && saved_->is_tty) {
    tcsetattr(in_fd_, TCSANOW, &saved_->tio);
    saved_->is_tty = false;
  }
}

void StdioCallerLine::Fill() {
  if (lost_ || pos_ < buffer_.size()) return;
  buffer_.clear();
  pos_ = 0;
  pollfd p{in_fd_, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0) return;
  if (p.revents & POLLIN) {
    char buf[512];
    ssize_t n = read(in_fd_, buf, sizeof buf);
    if (n > 0) {
      buffer_.assign(buf, static_cast<size_t>(n));
      return;
    }
    if (n == 0 || (errno != EAGAIN && errno != EINTR && errno != EWOULDBLOCK)) lost_ = true;
    return;
  }
  if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) lost_ = true;
}

void StdioCallerLine::FlushInput() {
  for (;;) {
    buffer_.clear();
    pos_ = 0;
    Fill();
    if (buffer_.empty()) break;
  }
  buffer_.clear();
  pos_ = 0;
}

bool StdioCallerLine::DataWaiting() {
  Fill();
  return pos_ < buffer_.size();
}

int StdioCallerLine::ReadByte() {
  Fill();
  if (pos_ >= buffer_.size()) return -1;
  return static_cast<unsigned char>(buffer_[pos_++]);
}

void StdioCallerLine::SendString(std::string_view bytes) {
  while (!bytes.empty() && !lost_) {
    ssize_t n = write(out_fd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      if (HangupSignalled()) lost_ = true;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{out_fd_, POLLOUT, 0};
      if (poll(&p, 1, 1000) <= 0 || (p.revents & (POLLHUP | POLLERR))) lost_ = true;
    } else {
      lost_ = true;  // EPIPE, EIO: the caller is gone
    }
  }
}

bool StdioCallerLine::CarrierLost() {
  if (HangupSignalled()) lost_ = true;
  if (!lost_ && pos_ >= buffer_.size()) Fill();
  return lost_;
}

}  // namespace platform
