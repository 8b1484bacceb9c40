#ifndef TESTING_FAKES_H_
#define TESTING_FAKES_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/caller_line.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/random_source.h"

namespace testing_support {

// A clock whose time moves only when the door waits: a five-minute idle runs in microseconds.
// Wait() advances by the full wait unless a scripted input becomes due earlier.
class FakeClock : public platform::Clock {
 public:
  explicit FakeClock(platform::LocalTime start = DefaultStart());
  static platform::LocalTime DefaultStart();  // 04-05-1994 13:45:10, a Tuesday

  platform::LocalTime Now() override;
  int64_t MonotonicMillis() override { return millis_; }
  void Wait(int64_t millis, std::span<const int> fds) override;

  void Advance(int64_t millis) {
    millis_ += millis;
    ApplySteps();
  }
  void Set(platform::LocalTime t);  // jumps to a wall time (the monotonic time goes on)
  // At monotonic time `at_millis` the wall clock steps by `seconds` (back when negative), as
  // a daylight-saving change or a time correction does; the monotonic time goes on.
  void StepWallClockAt(int64_t at_millis, int64_t seconds);
  int64_t waited_millis() const { return waited_; }
  int wait_calls() const { return wait_calls_; }
  // Wakes a Wait early at this monotonic time (inputs that arrive later register here).
  void AddWakeUp(int64_t at_millis) { wake_ups_.push_back(at_millis); }
  // Runs `action` once, at the end of the first Wait that reaches monotonic time `at_millis`
  // (something another process does while the door sleeps, such as letting a lock go).
  void At(int64_t at_millis, std::function<void()> action) {
    AddWakeUp(at_millis);
    actions_.emplace_back(at_millis, std::move(action));
  }

 private:
  int64_t base_epoch_ = 0;  // seconds, local wall time as if UTC
  int64_t millis_ = 0;
  int64_t waited_ = 0;
  int wait_calls_ = 0;
  std::vector<int64_t> wake_ups_;
  std::vector<std::pair<int64_t, int64_t>> steps_;  // (monotonic millis, seconds)
  std::vector<std::pair<int64_t, std::function<void()>>> actions_;
  void ApplySteps();
};

// The caller's side of the line: bytes to deliver (optionally after a delay on the fake clock)
// and a record of every byte the door sent.
class ScriptedCallerLine : public platform::CallerLine {
 public:
  explicit ScriptedCallerLine(FakeClock* clock = nullptr) : clock_(clock) {}
  // Queues bytes that become readable now, or `after_millis` from now on the fake clock.
  void Type(std::string_view bytes, int64_t after_millis = 0);
  void HangUp(int64_t after_millis = 0);
  // The caller hangs up as soon as the door has sent `text` (the hang-up is noticed by the
  // send, as a broken pipe would be).
  void HangUpWhenSent(std::string_view text) { hang_up_text_ = text; }

  void FlushInput() override;
  bool DataWaiting() override;
  int ReadByte() override;
  void SendString(std::string_view bytes) override;
  bool CarrierLost() override;

  const std::string& sent() const { return sent_; }
  std::string TakeSent();  // returns and clears what was sent
  int send_calls() const { return send_calls_; }
  bool closed() const { return closed_; }
  void ClosePort() override { closed_ = true; }

 private:
  struct Item {
    int64_t due;
    std::string bytes;
    bool hang_up;
  };
  void Release();  // moves due items into the readable buffer
  int64_t Now() const;

  FakeClock* clock_;
  std::deque<Item> pending_;
  std::string readable_;
  std::string sent_;
  int send_calls_ = 0;
  bool lost_ = false;
  bool closed_ = false;
  std::string hang_up_text_;
};

// The sysop's keyboard: keys ("A", "\r", platform::keys::F(5), ...) delivered in order,
// optionally after a delay on the fake clock.
class ScriptedKeyboard : public platform::Keyboard {
 public:
  explicit ScriptedKeyboard(FakeClock* clock = nullptr) : clock_(clock) {}
  void Press(std::string key, int64_t after_millis = 0);
  void Type(std::string_view text, int64_t after_millis = 0);  // one key per character
  std::string ReadKey() override;
  bool empty() const { return keys_.empty(); }

 private:
  FakeClock* clock_;
  std::deque<std::pair<int64_t, std::string>> keys_;
};

// Deals chosen values; when the list runs out it starts again from the first.
class ChosenRandom : public platform::RandomSource {
 public:
  explicit ChosenRandom(std::vector<double> values = {0.0}) : values_(std::move(values)) {}
  void Seed(uint64_t seed) override { seeds_.push_back(seed); }
  void SeedFromSystem() override { ++system_seedings_; }
  int system_seedings() const { return system_seedings_; }
  double Next() override;
  void Deal(std::vector<double> values) {
    values_ = std::move(values);
    next_ = 0;
  }
  // A value that makes an n-sided die drawn as int(value * n) + 1 show `face`.
  static double Face(int face, int sides = 8) { return (face - 0.5) / sides; }
  const std::vector<uint64_t>& seeds() const { return seeds_; }

 private:
  std::vector<double> values_;
  size_t next_ = 0;
  std::vector<uint64_t> seeds_;
  int system_seedings_ = 0;
};

}  // namespace testing_support

#endif  // TESTING_FAKES_H_
