#include "hatchway/door.h"

#include <algorithm>

#include "platform/signals.h"

namespace hatchway {

namespace {

// How often a pause looks at the caller's line when it cannot sleep on it (keys typed ahead
// are waiting, or the door is local and only a signal ends it).
constexpr int64_t kPausePollMillis = 250;

}  // namespace

Door::Door(DoorPlatform platform) : p_(std::move(platform)) {
  start_monotonic_ = p_.clock.MonotonicMillis();
  const platform::LocalTime now = p_.clock.Now();
  start_day_millis_ = int64_t{now.SecondsSinceMidnight()} * 1000 + now.millisecond;
  LastActivity = DoorSeconds();
}

Door::~Door() = default;

std::optional<std::string> Door::ReadConfigLine() {
  if (!config_open_ || config_next_ >= config_lines_.size()) return std::nullopt;
  return config_lines_[config_next_++];
}

void Door::SetConfigLines(std::vector<std::string> lines, size_t next_index) {
  config_lines_ = std::move(lines);
  config_next_ = next_index;
  config_open_ = true;
}

void Door::SendToCaller(std::string_view bytes) {
  if (IsLocal() || bytes.empty()) return;
  p_.line.SendString(bytes);
  // A caller who hung up while we were sending is acted on now, between two steps.
  if (!exiting_ && p_.line.CarrierLost()) HandleCarrierLoss();
}

void Door::ConsoleWrite(std::string_view bytes) {
  platform::AnsiScreen& s = TextScreen();
  const int top = s.WindowTop(), bottom = s.WindowBottom();
  s.SetWindow(1, platform::AnsiScreen::kRows);
  s.Write(bytes);
  s.SetWindow(top, bottom);
}

int32_t Door::GetDaySeconds() { return p_.clock.Now().SecondsSinceMidnight(); }

int64_t Door::DoorMillis() {
  return start_day_millis_ + (p_.clock.MonotonicMillis() - start_monotonic_);
}

void Door::IdleUntil(int64_t door_millis) {
  RefreshLocal();
  const int64_t wait = door_millis - DoorMillis();
  if (wait <= 0) return;
  int fds[3] = {IsLocal() ? -1 : p_.line.WaitFd(), p_.keyboard.WaitFd(), p_.keyboard.WakeFd()};
  p_.clock.Wait(wait, fds);
}

void Door::WaitSeconds(int count) {
  if (count <= 0) return;
  RefreshLocal();
  int64_t end = p_.clock.MonotonicMillis() + int64_t{count} * 1000;
  for (int64_t now = p_.clock.MonotonicMillis(); now < end; now = p_.clock.MonotonicMillis()) {
    if (platform::HangupSignalled()) return;  // SIGHUP/SIGTERM: the door ends without waiting
    // A caller who hangs up during the pause is not waited for either: the next step sees the
    // lost carrier and ends the door. The sleep wakes on the caller's line, which a hang-up
    // makes readable (end of file, POLLHUP); keys typed ahead are left for the next input, and
    // while they wait the line is looked at every kPausePollMillis instead.
    if (IsLocal()) {
      p_.clock.Wait(std::min<int64_t>(end - now, kPausePollMillis), {});
      continue;
    }
    if (p_.line.CarrierLost()) return;
    if (p_.line.DataWaiting()) {
      p_.clock.Wait(std::min<int64_t>(end - now, kPausePollMillis), {});
      continue;
    }
    const int fds[1] = {p_.line.WaitFd()};
    const int64_t watch = WatchIntervalMillis();
    p_.clock.Wait(watch > 0 ? std::min(end - now, watch) : end - now, fds);
  }
}

void Door::WaitSecondsOrLocalKey(int seconds) {
  RefreshLocal();
  int64_t end = p_.clock.MonotonicMillis() + int64_t{seconds} * 1000;
  for (int64_t now = p_.clock.MonotonicMillis(); now < end; now = p_.clock.MonotonicMillis()) {
    if (!p_.keyboard.ReadKey().empty() || platform::HangupSignalled()) return;
    int fds[1] = {p_.keyboard.WaitFd()};
    p_.clock.Wait(std::min<int64_t>(end - now, 250), fds);
  }
}

void Door::DecodeKey(std::string_view key) {
  unsigned lo = key.size() > 0 ? static_cast<unsigned char>(key[0]) : 0;
  unsigned hi = key.size() > 1 ? static_cast<unsigned char>(key[1]) : 0;
  KeyCode = static_cast<int>(lo | (hi << 8));
}

}  // namespace hatchway
