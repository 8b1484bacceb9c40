/*
 * Implements the test doubles declared in fakes.h: a clock whose monotonic time moves only through
 * Advance or Wait, scripted caller bytes and sysop keys that become readable once that time
 * reaches their due time, and a random source that deals a fixed list. The line and the keyboard
 * register each delayed item's due time with the clock as a wake-up, so a Wait stops exactly when
 * scripted input becomes readable. Wall time is base_epoch_ plus whole elapsed monotonic seconds,
 * read as UTC, so Set and scheduled steps shift it without touching monotonic time.
 */
#include "testing/fakes.h"

#include <time.h>

#include <algorithm>

namespace testing_support {

namespace {

// timegm reads the fields as UTC, so no time zone or daylight-saving rule shifts the result;
// weekday and millisecond are not read.
int64_t ToEpoch(const platform::LocalTime& t) {
  struct tm tm {};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  return static_cast<int64_t>(timegm(&tm));
}

}  // namespace

platform::LocalTime FakeClock::DefaultStart() {
  return platform::LocalTime{
      .year = 1994, .month = 4, .day = 5, .hour = 13, .minute = 45, .second = 10};
}

FakeClock::FakeClock(platform::LocalTime start) { Set(start); }

// Subtracting the elapsed whole seconds makes Now() return exactly t at this moment: with millis_
// = 2500, base becomes epoch(t) - 2 and Now adds the 2 back.
void FakeClock::Set(platform::LocalTime t) { base_epoch_ = ToEpoch(t) - millis_ / 1000; }

// gmtime_r is the inverse of the timegm in ToEpoch, so the fields round-trip unchanged; the
// weekday is derived from the date and the milliseconds from the monotonic remainder.
platform::LocalTime FakeClock::Now() {
  time_t now = static_cast<time_t>(base_epoch_ + millis_ / 1000);
  struct tm tm {};
  gmtime_r(&now, &tm);
  platform::LocalTime t{.year = tm.tm_year + 1900,
                        .month = tm.tm_mon + 1,
                        .day = tm.tm_mday,
                        .hour = tm.tm_hour,
                        .minute = tm.tm_min,
                        .second = tm.tm_sec};
  t.weekday = tm.tm_wday;
  t.millisecond = static_cast<int>(millis_ % 1000);
  return t;
}

// The wake-up makes a Wait that spans at_millis stop there, so the step takes effect at its own
// time; ApplySteps here covers a step that is already due.
void FakeClock::StepWallClockAt(int64_t at_millis, int64_t seconds) {
  steps_.emplace_back(at_millis, seconds);
  AddWakeUp(at_millis);
  ApplySteps();
}

void FakeClock::ApplySteps() {
  for (auto it = steps_.begin(); it != steps_.end();) {
    if (it->first <= millis_) {
      base_epoch_ += it->second;
      it = steps_.erase(it);
    } else {
      ++it;
    }
  }
}

// The file descriptors are ignored. The target is the earlier of now + millis and the first
// wake-up strictly after now, and every wake-up up to the target is dropped: at 1000 with wake-ups
// {1500, 3000}, Wait(5000) stops at 1500 and keeps 3000.
void FakeClock::Wait(int64_t millis, std::span<const int>) {
  ++wait_calls_;
  if (millis < 0) millis = 0;
  int64_t target = millis_ + millis;
  for (int64_t w : wake_ups_) {
    if (w > millis_ && w < target) target = w;
  }
  wake_ups_.erase(
      std::remove_if(wake_ups_.begin(), wake_ups_.end(), [&](int64_t w) { return w <= target; }),
      wake_ups_.end());
  waited_ += target - millis_;
  millis_ = target;
  ApplySteps();
  // Each action is moved out and erased before it runs, and the index does not advance after
  // erasing, so the next entry shifts into slot i; an action that adds entries does not disturb
  // the one being run.
  for (size_t i = 0; i < actions_.size();) {
    if (actions_[i].first > millis_) {
      ++i;
      continue;
    }
    std::function<void()> action = std::move(actions_[i].second);
    actions_.erase(actions_.begin() + static_cast<std::ptrdiff_t>(i));
    action();
  }
}

int64_t ScriptedCallerLine::Now() const { return clock_ ? clock_->MonotonicMillis() : 0; }

// The due time is never earlier than the last queued item's, so items come out in call order: at
// time 0, Type("a", 500) then Type("b", 0) makes both due at 500. Items with no delay need no
// wake-up because they are readable already.
void ScriptedCallerLine::Type(std::string_view bytes, int64_t after_millis) {
  int64_t due = Now() + after_millis;
  if (!pending_.empty()) due = std::max(due, pending_.back().due);
  pending_.push_back(Item{due, std::string(bytes), false});
  if (clock_ && after_millis > 0) clock_->AddWakeUp(due);
}

void ScriptedCallerLine::HangUp(int64_t after_millis) {
  int64_t due = Now() + after_millis;
  if (!pending_.empty()) due = std::max(due, pending_.back().due);
  pending_.push_back(Item{due, "", true});
  if (clock_ && after_millis > 0) clock_->AddWakeUp(due);
}

// Items are released in queue order. A due hang-up stops the release while unread bytes remain,
// and once those are read it sets lost_ and adds its empty bytes.
void ScriptedCallerLine::Release() {
  while (!pending_.empty() && pending_.front().due <= Now()) {
    if (pending_.front().hang_up) {
      // Bytes sent before the hang-up are still read first.
      if (!readable_.empty()) return;
      lost_ = true;
    }
    readable_ += pending_.front().bytes;
    pending_.pop_front();
  }
}

void ScriptedCallerLine::FlushInput() {
  Release();
  readable_.clear();
}

bool ScriptedCallerLine::DataWaiting() {
  Release();
  return !readable_.empty();
}

int ScriptedCallerLine::ReadByte() {
  Release();
  if (readable_.empty()) return -1;
  int b = static_cast<unsigned char>(readable_.front());
  readable_.erase(0, 1);
  return b;
}

// The text is searched for in everything sent so far, so it is found even when split across
// several sends; clearing it makes the hang-up happen once.
void ScriptedCallerLine::SendString(std::string_view bytes) {
  ++send_calls_;
  sent_.append(bytes);
  if (!hang_up_text_.empty() && sent_.find(hang_up_text_) != std::string::npos) {
    hang_up_text_.clear();
    lost_ = true;
  }
}

bool ScriptedCallerLine::CarrierLost() {
  Release();
  return lost_;
}

std::string ScriptedCallerLine::TakeSent() {
  std::string out;
  out.swap(sent_);
  return out;
}

void ScriptedKeyboard::Press(std::string key, int64_t after_millis) {
  int64_t now = clock_ ? clock_->MonotonicMillis() : 0;
  int64_t due = now + after_millis;
  if (!keys_.empty()) due = std::max(due, keys_.back().first);
  keys_.emplace_back(due, std::move(key));
  if (clock_ && after_millis > 0) clock_->AddWakeUp(due);
}

// Only the first character takes the delay; the others follow with no extra delay, so they share
// its due time.
void ScriptedKeyboard::Type(std::string_view text, int64_t after_millis) {
  bool first = true;
  for (char c : text) {
    Press(std::string(1, c), first ? after_millis : 0);
    first = false;
  }
}

// Returns an empty string when no key is due yet; keys come out in the order queued.
std::string ScriptedKeyboard::ReadKey() {
  int64_t now = clock_ ? clock_->MonotonicMillis() : 0;
  if (keys_.empty() || keys_.front().first > now) return "";
  std::string key = std::move(keys_.front().second);
  keys_.pop_front();
  return key;
}

// next_ keeps counting and the modulo wraps it: with three values the fourth call returns the
// first. An empty list gives 0.0.
double ChosenRandom::Next() {
  if (values_.empty()) return 0.0;
  double v = values_[next_ % values_.size()];
  ++next_;
  return v;
}

}  // namespace testing_support
