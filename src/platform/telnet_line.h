#ifndef PLATFORM_TELNET_LINE_H_
#define PLATFORM_TELNET_LINE_H_

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "platform/caller_line_filter.h"

namespace platform {

// The telnet protocol around a caller line (a socket a BBS handed over). Out: the byte FFh goes
// as IAC IAC. In: IAC IAC gives FFh; commands and sub-negotiations (window size, terminal type,
// ...) are taken out; CR LF and CR NUL give one CR (one Enter). Option requests are answered
// at once so that no client waits: the door will echo, suppress go-ahead and send binary, and
// refuses everything else; an answer goes out only when it changes an option's state, and at
// most a few times per option, so two sides can never loop. The door itself asks for nothing,
// so a socket that speaks no telnet (a raw relay) works as well.
//
// Input work is bounded: one call looks at no more than kMaxBytesPerPass received bytes, so a
// client flooding negotiations cannot hold the door; a sub-negotiation longer than
// kMaxSubnegotiation bytes is abandoned.
class TelnetCallerLine : public CallerLineFilter {
 public:
  static constexpr size_t kMaxBytesPerPass = 4096;
  static constexpr size_t kMaxSubnegotiation = 1024;
  static constexpr int kMaxAnswersPerOption = 4;

  explicit TelnetCallerLine(std::unique_ptr<CallerLine> inner);

  void FlushInput() override;
  bool DataWaiting() override;
  int ReadByte() override;
  void SendString(std::string_view bytes) override;

 private:
  enum class State { kData, kCr, kIac, kOption, kSub, kSubIac };
  // Runs received bytes through the protocol until a data byte is waiting, the line has
  // nothing more, or the pass has looked at kMaxBytesPerPass bytes.
  void Pump();
  void Take(uint8_t byte);
  void Answer(uint8_t command, uint8_t option);
  void Reply(uint8_t command, uint8_t option);

  std::deque<uint8_t> data_;
  State state_ = State::kData;
  uint8_t command_ = 0;
  size_t sub_length_ = 0;
  std::array<bool, 256> ours_{};    // options the door has agreed to do
  std::array<bool, 256> theirs_{};  // options the door has agreed the client does
  std::array<uint8_t, 256> answers_{};
};

}  // namespace platform

#endif  // PLATFORM_TELNET_LINE_H_
