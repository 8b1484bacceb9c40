#ifndef PLATFORM_CALLER_LINE_H_
#define PLATFORM_CALLER_LINE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/fd_io.h"

namespace platform {

// The connection to the caller: what a serial-port kit offered a DOS door. Reads never block.
// A hang-up (EOF, POLLHUP, EPIPE, SIGHUP, carrier low) is only recorded here and reported by
// CarrierLost(); the door acts on it between two of its own steps.
class CallerLine {
 public:
  virtual ~CallerLine() = default;
  // Discards every byte received so far.
  virtual void FlushInput() = 0;
  // True when a received byte is waiting.
  virtual bool DataWaiting() = 0;
  // Takes one received byte; -1 when none is waiting.
  virtual int ReadByte() = 0;
  // Sends the bytes in one write where the transport allows it.
  virtual void SendString(std::string_view bytes) = 0;
  // True once the caller has gone (hang-up, end of file, broken pipe, signal, carrier low).
  virtual bool CarrierLost() = 0;
  // Descriptor to sleep on for input, -1 when there is none.
  virtual int WaitFd() const { return -1; }
  // How often a sleeping door must ask CarrierLost(): 0 when a hang-up wakes a sleep on
  // WaitFd() by itself (end of file, POLLHUP, a signal).
  virtual int64_t CarrierPollMillis() const { return 0; }
  // Closes the line and restores any settings it changed at open.
  virtual void ClosePort() {}
};

// Local mode: nothing is sent, nothing arrives, the carrier never drops.
class NoCallerLine : public CallerLine {
 public:
  void FlushInput() override {}
  bool DataWaiting() override { return false; }
  int ReadByte() override { return -1; }
  void SendString(std::string_view) override {}
  bool CarrierLost() override { return false; }
};

// The caller on two descriptors the BBS handed over (standard input and output, a pipe or a
// socket). A terminal there is put in raw mode and restored at ClosePort. Output never blocks
// the door (see CallerOutput): a caller who takes nothing for 30 seconds is a lost carrier.
class StdioCallerLine : public CallerLine {
 public:
  StdioCallerLine(int in_fd, int out_fd);
  ~StdioCallerLine() override;
  void FlushInput() override;
  bool DataWaiting() override;
  int ReadByte() override;
  void SendString(std::string_view bytes) override;
  bool CarrierLost() override;
  int WaitFd() const override { return in_fd_; }
  void ClosePort() override;

 private:
  int in_fd_;
  CallerOutput output_;
  FdInput input_;
  bool lost_ = false;
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

}  // namespace platform

#endif  // PLATFORM_CALLER_LINE_H_
