/*
 * Turns the system's clock readings into the door's LocalTime and its date and time strings, gives
 * a monotonic millisecond count for measuring durations, and carries out the door's one blocking
 * wait by polling the given descriptors together with the hangup wake descriptor.
 */
#include "platform/clock.h"

#include <poll.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/signals.h"

namespace platform {

std::string DateString(const LocalTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", t.month, t.day, t.year);
  return buf;
}

std::string TimeString(const LocalTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return buf;
}

LocalTime RealClock::Now() {
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  const time_t now = ts.tv_sec;
  struct tm tm_now {};
  localtime_r(&now, &tm_now);
  LocalTime t;
  t.year = tm_now.tm_year + 1900;
  t.month = tm_now.tm_mon + 1;
  t.day = tm_now.tm_mday;
  t.hour = tm_now.tm_hour;
  t.minute = tm_now.tm_min;
  // A leap second (tm_sec 60) is clamped to 59 so the LocalTime range 0-59 holds.
  t.second = tm_now.tm_sec > 59 ? 59 : tm_now.tm_sec;
  t.weekday = tm_now.tm_wday;
  t.millisecond = static_cast<int>(ts.tv_nsec / 1000000);
  return t;
}

int64_t RealClock::MonotonicMillis() {
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // For example, 12 s and 345678901 ns give 12000 + 345 = 12345 milliseconds.
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void RealClock::Wait(int64_t millis, std::span<const int> fds) {
  // A negative poll timeout would mean waiting forever, so any overdue deadline polls once without
  // waiting.
  if (millis < 0) millis = 0;
  std::vector<pollfd> pfds;
  for (int fd : fds) {
    if (fd >= 0) pfds.push_back(pollfd{fd, POLLIN, 0});
  }
  // SIGHUP or SIGTERM ends the wait, even one that came just before it began; the caller
  // re-checks its state.
  if (HangupWakeFd() >= 0) pfds.push_back(pollfd{HangupWakeFd(), POLLIN, 0});
  // The result is not checked: a timeout, a ready descriptor and an interrupted poll all just
  // return.
  poll(pfds.data(), pfds.size(), static_cast<int>(millis));
}

}  // namespace platform
