#ifndef PLATFORM_DEFERRED_CALLER_LINE_H_
#define PLATFORM_DEFERRED_CALLER_LINE_H_

#include <memory>

#include "platform/caller_line.h"

namespace platform {

// The caller line as the door holds it from its first moment: nothing until start-up knows
// which line to open (the drop file decides between local, a serial device and the line the
// BBS handed over), then whatever Open() was given.
class DeferredCallerLine : public CallerLine {
 public:
  void Open(std::unique_ptr<CallerLine> line) { line_ = std::move(line); }
  bool IsOpen() const { return line_ != nullptr; }

  void FlushInput() override {
    if (line_) line_->FlushInput();
  }
  bool DataWaiting() override { return line_ && line_->DataWaiting(); }
  int ReadByte() override { return line_ ? line_->ReadByte() : -1; }
  void SendString(std::string_view bytes) override {
    if (line_) line_->SendString(bytes);
  }
  bool CarrierLost() override { return line_ && line_->CarrierLost(); }
  int WaitFd() const override { return line_ ? line_->WaitFd() : -1; }
  int64_t CarrierPollMillis() const override { return line_ ? line_->CarrierPollMillis() : 0; }
  void ClosePort() override {
    if (line_) line_->ClosePort();
  }

 private:
  std::unique_ptr<CallerLine> line_;
};

}  // namespace platform

#endif  // PLATFORM_DEFERRED_CALLER_LINE_H_
