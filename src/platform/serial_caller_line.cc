#include "platform/serial_caller_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/errors.h"
#include "platform/signals.h"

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
  input_.Clear();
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

void SerialCallerLine::FlushInput() {
  if (fd_ >= 0) ::tcflush(fd_, TCIFLUSH);
  input_.Clear();
}

bool SerialCallerLine::DataWaiting() {
  // As on every line: nothing more is taken in once the door is told to end.
  if (HangupSignalled()) lost_ = true;
  if (lost_) return false;
  input_.Fill(fd_, lost_);
  return input_.Waiting();
}

int SerialCallerLine::ReadByte() { return DataWaiting() ? input_.Take() : -1; }

void SerialCallerLine::SendString(std::string_view bytes) {
  if (lost_ || fd_ < 0) return;
  if (!WriteAllOrLose(fd_, bytes, kSendStallMillis)) lost_ = true;
}

bool SerialCallerLine::CarrierLost() {
  if (HangupSignalled()) lost_ = true;
  if (!lost_ && fd_ >= 0 && options_.watch_carrier) {
    int bits = 0;
    // A device without modem lines tells nothing about the carrier: only DCD known low counts.
    if (options_.read_modem_lines(fd_, &bits) && !(bits & TIOCM_CD)) lost_ = true;
  }
  if (!lost_ && !input_.Waiting()) input_.Fill(fd_, lost_);
  return lost_;
}

}  // namespace platform
