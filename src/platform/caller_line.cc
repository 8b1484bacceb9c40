#include "platform/caller_line.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/signals.h"

namespace platform {

namespace {
// A caller whose line takes nothing for this long is gone.
constexpr int kSendStallMillis = 30000;
}  // namespace

struct StdioCallerLine::Saved {
  termios tio{};
  bool is_tty = false;
  int in_flags = 0;
};

StdioCallerLine::StdioCallerLine(int in_fd, int out_fd)
    : in_fd_(in_fd), output_(out_fd), saved_(std::make_unique<Saved>()) {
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
  output_.Restore();
  if (saved_ && saved_->is_tty) {
    tcsetattr(in_fd_, TCSANOW, &saved_->tio);
    saved_->is_tty = false;
  }
}

void StdioCallerLine::FlushInput() { input_.Discard(in_fd_, lost_); }

bool StdioCallerLine::DataWaiting() {
  // Once the caller is gone or the door is told to end, nothing more is taken in: a loop that
  // reads while bytes are waiting ends even when the line never stops sending.
  if (HangupSignalled()) lost_ = true;
  if (lost_) return false;
  input_.Fill(in_fd_, lost_);
  return input_.Waiting();
}

int StdioCallerLine::ReadByte() { return DataWaiting() ? input_.Take() : -1; }

void StdioCallerLine::SendString(std::string_view bytes) {
  if (!lost_ && !output_.Write(bytes, kSendStallMillis)) lost_ = true;
}

bool StdioCallerLine::CarrierLost() {
  if (HangupSignalled()) lost_ = true;
  if (!lost_ && !input_.Waiting()) input_.Fill(in_fd_, lost_);
  return lost_;
}

}  // namespace platform
