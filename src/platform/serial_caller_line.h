#ifndef PLATFORM_SERIAL_CALLER_LINE_H_
#define PLATFORM_SERIAL_CALLER_LINE_H_

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/caller_line.h"
#include "platform/fd_io.h"
#include "platform/unique_fd.h"

namespace platform {

// The name of the environment variable a sysop sets to give COM port `port` another device:
// "KLUNE_COM1" for port 1.
std::string SerialDeviceVariable(int port);

// The device of COM port `port` (1-15): `configured` (the value of SerialDeviceVariable, given
// by the caller) when it is not empty, else the standard /dev/ttyS{port-1}.
std::string SerialDeviceForPort(int port, std::string_view configured);

// The caller on a serial device driven directly, as a DOS door drove the UART: the device is
// opened without becoming our controlling terminal and without waiting for carrier, put in raw
// mode (no echo, no line editing, no CR/LF translation, 8 bits through) while speed, parity,
// hardware and software flow control stay as the BBS left them, and its settings are restored
// at ClosePort. A hang-up is the DCD line going low, an end of file, EIO or POLLHUP.
class SerialCallerLine : public CallerLine {
 public:
  struct Options {
    // Watch the DCD line. Off for a three-wire cable or a device without modem lines.
    bool watch_carrier = true;
    // Reads the modem-control lines (TIOCM_* bits); false when the device has none (a
    // pseudo-terminal). Replaceable so tests can drop the carrier.
    std::function<bool(int fd, int* bits)> read_modem_lines = nullptr;
  };

  // Opens `device`; a device that cannot be opened or set up throws RuntimeError with the
  // error number of its errno at `error_line`.
  SerialCallerLine(std::string device, Options options, int error_line = 0);
  ~SerialCallerLine() override;
  SerialCallerLine(const SerialCallerLine&) = delete;
  SerialCallerLine& operator=(const SerialCallerLine&) = delete;

  void FlushInput() override;
  bool DataWaiting() override;
  int ReadByte() override;
  void SendString(std::string_view bytes) override;
  bool CarrierLost() override;
  int WaitFd() const override { return fd_.get(); }
  // The DCD line wakes no sleep: it is read once a second while the door waits.
  int64_t CarrierPollMillis() const override { return options_.watch_carrier ? 1000 : 0; }
  // Restores the settings found at open and closes the device. Safe to call twice.
  void ClosePort() override;
  // Opens the device again after ClosePort (the door's idle re-initialisation of the port).
  void OpenPort();

  const std::string& device() const { return device_; }

 private:
  std::string device_;
  Options options_;
  int error_line_;
  UniqueFd fd_;
  FdInput input_;
  bool lost_ = false;
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

}  // namespace platform

#endif  // PLATFORM_SERIAL_CALLER_LINE_H_
