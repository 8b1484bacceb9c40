#include "platform/serial_caller_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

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
  if (fd_.get() >= 0) return;
  UniqueFd fd(::open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) ThrowErrno(error_line_, "open " + device_);
  auto saved = std::make_unique<Saved>();
  if (::tcgetattr(fd.get(), &saved->tio) != 0) {
    int err = errno;
    fd.Reset();
    errno = err;
    ThrowErrno(error_line_, device_ + " is not a serial device");
  }
  termios raw = saved->tio;
  ::cfmakeraw(&raw);  // keeps the speed; clears echo, line editing and translations
  // Software flow control stays as the BBS set it; cfmakeraw would switch it off.
  raw.c_iflag |= saved->tio.c_iflag & (IXON | IXOFF | IXANY);
  if (::tcsetattr(fd.get(), TCSANOW, &raw) != 0) {
    int err = errno;
    fd.Reset();
    errno = err;
    ThrowErrno(error_line_, "set up " + device_);
  }
  fd_ = std::move(fd);
  saved_ = std::move(saved);
  input_.Clear();
  lost_ = false;
}

void SerialCallerLine::ClosePort() {
  if (fd_.get() < 0) return;
  // No drain first: with the caller gone or output held by flow control it could wait for
  // ever. Bytes already written have been through raw output processing and still go out.
  ::tcsetattr(fd_.get(), TCSANOW, &saved_->tio);
  fd_.Reset();
}

void SerialCallerLine::FlushInput() {
  if (fd_.get() >= 0) ::tcflush(fd_.get(), TCIFLUSH);
  input_.Clear();
}

bool SerialCallerLine::DataWaiting() {
  // As on every line: nothing more is taken in once the door is told to end.
  if (HangupSignalled()) lost_ = true;
  if (lost_) return false;
  input_.Fill(fd_.get(), lost_);
  return input_.Waiting();
}

int SerialCallerLine::ReadByte() { return DataWaiting() ? input_.Take() : -1; }

void SerialCallerLine::SendString(std::string_view bytes) {
  if (lost_ || fd_.get() < 0) return;
  if (!WriteAllOrLose(fd_.get(), bytes, kSendStallMillis)) lost_ = true;
}

bool SerialCallerLine::CarrierLost() {
  if (HangupSignalled()) lost_ = true;
  if (!lost_ && fd_.get() >= 0 && options_.watch_carrier) {
    int bits = 0;
    // A device without modem lines tells nothing about the carrier: only DCD known low counts.
    if (options_.read_modem_lines(fd_.get(), &bits) && !(bits & TIOCM_CD)) lost_ = true;
  }
  if (!lost_ && !input_.Waiting()) input_.Fill(fd_.get(), lost_);
  return lost_;
}

}  // namespace platform
