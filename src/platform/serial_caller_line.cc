#include "platform/serial_caller_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/errors.h"

namespace platform {

namespace {

// A caller who stops taking output for this long (a dead line, a flow-control deadlock) is
// treated as gone.
constexpr int kSendStallMillis = 30000;

bool ReadModemLines(int fd, int* bits) { return ::ioctl(fd, TIOCMGET, bits) == 0; }

}  // namespace

std::string SerialDeviceVariable(int port) { return "KLUNE_COM" + std::to_string(port); }

std::string SerialDeviceForPort(int port, std::string_view configured) {
  if (!configured.empty()) return std::string(configured);
  return "/dev/ttyS" + std::to_string(port - 1);
}

struct SerialCallerLine::Saved {
  termios tio{};
};

SerialCallerLine::SerialCallerLine(std::string device, Options options, int error_line)
    : device_(std::move(device)), options_(std::move(options)), error_line_(error_line) {
  if (!options_.read_modem_lines) options_.read_modem_lines = ReadModemLines;
  OpenPort();
}

SerialCallerLine::~SerialCallerLine() { ClosePort(); }

void SerialCallerLine::OpenPort() {
  if (fd_ >= 0) return;
  int fd = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) ThrowErrno(error_line_, "open " + device_);
  auto saved = std::make_unique<Saved>();
  if (::tcgetattr(fd, &saved->tio) != 0) {
    int err = errno;
    ::close(fd);
    errno = err;
    ThrowErrno(error_line_, device_ + " is not a serial device");
  }
  termios raw = saved->tio;
  ::cfmakeraw(&raw);  // keeps the speed; clears echo, line editing and translations
  // Software flow control stays as the BBS set it; cfmakeraw would switch it off.
  raw.c_iflag |= saved->tio.c_iflag & (IXON | IXOFF | IXANY);
  if (::tcsetattr(fd, TCSANOW, &raw) != 0) {
    int err = errno;
    ::close(fd);
    errno = err;
    ThrowErrno(error_line_, "set up " + device_);
  }
  fd_ = fd;
  saved_ = std::move(saved);
  buffer_.clear();
  pos_ = 0;
  lost_ = false;
}

void SerialCallerLine::ClosePort() {
  if (fd_ < 0) return;
  // No drain first: with the caller gone or output held by flow control it could wait for
  // ever. Bytes already written have been through raw output processing and still go out.
  ::tcsetattr(fd_, TCSANOW, &saved_->tio);
  ::close(fd_);
  fd_ = -1;
}

void SerialCallerLine::Fill() {
  if (fd_ < 0 || lost_ || pos_ < buffer_.size()) return;
  buffer_.clear();
  pos_ = 0;
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0) return;
  if (p.revents & POLLIN) {
    char buf[512];
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n > 0) {
      buffer_.assign(buf, static_cast<size_t>(n));
      return;
    }
    // 0 is an end of file; EIO is what a terminal whose other side went away answers.
    if (n == 0 || (errno != EAGAIN && errno != EINTR && errno != EWOULDBLOCK)) lost_ = true;
    return;
  }
  if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) lost_ = true;
}

void SerialCallerLine::FlushInput() {
  if (fd_ >= 0) ::tcflush(fd_, TCIFLUSH);
  buffer_.clear();
  pos_ = 0;
}

bool SerialCallerLine::DataWaiting() {
  Fill();
  return pos_ < buffer_.size();
}

int SerialCallerLine::ReadByte() {
  Fill();
  if (pos_ >= buffer_.size()) return -1;
  return static_cast<unsigned char>(buffer_[pos_++]);
}

void SerialCallerLine::SendString(std::string_view bytes) {
  while (!bytes.empty() && !lost_ && fd_ >= 0) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      if (HangupSignalled()) lost_ = true;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd_, POLLOUT, 0};
      if (::poll(&p, 1, kSendStallMillis) <= 0 || (p.revents & (POLLHUP | POLLERR))) lost_ = true;
    } else {
      lost_ = true;  // EIO, EPIPE: the caller is gone
    }
  }
}

bool SerialCallerLine::CarrierLost() {
  if (HangupSignalled()) lost_ = true;
  if (!lost_ && fd_ >= 0 && options_.watch_carrier) {
    int bits = 0;
    // A device without modem lines tells nothing about the carrier: only DCD known low counts.
    if (options_.read_modem_lines(fd_, &bits) && !(bits & TIOCM_CD)) lost_ = true;
  }
  if (!lost_ && pos_ >= buffer_.size()) Fill();
  return lost_;
}

}  // namespace platform
