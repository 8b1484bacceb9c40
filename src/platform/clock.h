#ifndef PLATFORM_CLOCK_H_
#define PLATFORM_CLOCK_H_

#include <cstdint>
#include <span>
#include <string>

namespace platform {

// A local calendar date and time of day, as the door reads it from the system.
struct LocalTime {
  int year = 1980;
  int month = 1;   // 1-12
  int day = 1;     // 1-31
  int hour = 0;    // 0-23
  int minute = 0;  // 0-59
  int second = 0;  // 0-59
  int weekday = 0; // 0 Sunday .. 6 Saturday
  int millisecond = 0;  // 0-999, so a clock kept from here starts in step with the wall clock

  int SecondsSinceMidnight() const { return hour * 3600 + minute * 60 + second; }
};

// "MM-DD-YYYY" and "HH:MM:SS", the forms in which the door receives the date and time.
std::string DateString(const LocalTime& t);
std::string TimeString(const LocalTime& t);

// Wall time plus the one wait the door ever does: sleep until one of `fds` is readable or
// `millis` milliseconds pass. A fake moves its time only inside Wait, so a test that waits
// five minutes runs in microseconds.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime Now() = 0;
  // Milliseconds on a clock that never jumps (for durations): a step of the wall clock (a
  // daylight-saving change, a correction) does not move it.
  virtual int64_t MonotonicMillis() = 0;
  // Returns early when a descriptor in `fds` (-1 entries are skipped) becomes readable or hangs up.
  virtual void Wait(int64_t millis, std::span<const int> fds) = 0;
};

class RealClock : public Clock {
 public:
  LocalTime Now() override;
  int64_t MonotonicMillis() override;
  void Wait(int64_t millis, std::span<const int> fds) override;
};

}  // namespace platform

#endif  // PLATFORM_CLOCK_H_
