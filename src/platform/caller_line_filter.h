#ifndef PLATFORM_CALLER_LINE_FILTER_H_
#define PLATFORM_CALLER_LINE_FILTER_H_

#include <memory>

#include "platform/caller_line.h"

namespace platform {

// A layer around another caller line (a protocol, a character set): it changes the bytes
// going through, and leaves hang-up, waiting and closing to the line it wraps.
class CallerLineFilter : public CallerLine {
 public:
  explicit CallerLineFilter(std::unique_ptr<CallerLine> inner) : inner_(std::move(inner)) {}
  bool CarrierLost() override { return inner_->CarrierLost(); }
  int WaitFd() const override { return inner_->WaitFd(); }
  void ClosePort() override { inner_->ClosePort(); }

 protected:
  CallerLine& inner() { return *inner_; }

 private:
  std::unique_ptr<CallerLine> inner_;
};

}  // namespace platform

#endif  // PLATFORM_CALLER_LINE_FILTER_H_
