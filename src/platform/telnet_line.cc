/*
 * Filters a caller line through telnet. Each received byte goes through a state machine that
 * queues data, drops commands and sub-negotiations, and answers option requests straight onto the
 * inner line. Sent bytes have FFh doubled. DataWaiting and ReadByte first pump at most
 * kMaxBytesPerPass bytes, and FlushInput runs the same machine so requests are still answered. The
 * state, the pending command, the option flags and the per-option reply counts persist between
 * calls, so a sequence split across reads is finished on a later one.
 */
#include "platform/telnet_line.h"

namespace platform {

namespace {
// WILL, WONT, DO and DONT are 251 to 254, one range that Take checks with a single comparison.
constexpr uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250,
                  kSe = 240;
constexpr uint8_t kBinary = 0, kEcho = 1, kSuppressGoAhead = 3;

bool DoorWillDo(uint8_t option) {
  return option == kBinary || option == kEcho || option == kSuppressGoAhead;
}
bool ClientMayDo(uint8_t option) { return option == kBinary || option == kSuppressGoAhead; }
}  // namespace

TelnetCallerLine::TelnetCallerLine(std::unique_ptr<CallerLine> inner)
    : CallerLineFilter(std::move(inner)) {}

void TelnetCallerLine::Pump() {
  // The loop stops once data_ holds a byte, so a pass reads no further ahead than needed; the
  // count caps the work of one call.
  for (size_t seen = 0; data_.empty() && seen < kMaxBytesPerPass && inner().DataWaiting(); ++seen) {
    const int byte = inner().ReadByte();
    if (byte < 0) break;
    Take(static_cast<uint8_t>(byte));
  }
}

void TelnetCallerLine::Take(uint8_t byte) {
  switch (state_) {
    // After CR, an LF or NUL is swallowed and anything else is handled as ordinary data, so
    // "n\r\nq" gives "n\rq".
    case State::kCr:
      state_ = State::kData;
      if (byte == '\n' || byte == 0) return;  // the second half of one Enter
      [[fallthrough]];
    case State::kData:
      if (byte == kIac) {
        state_ = State::kIac;
      } else {
        data_.push_back(byte);
        if (byte == '\r') state_ = State::kCr;
      }
      return;
    case State::kIac:
      if (byte == kIac) {
        data_.push_back(kIac);
        state_ = State::kData;
      } else if (byte >= kWill && byte <= kDont) {
        command_ = byte;
        state_ = State::kOption;
      } else if (byte == kSb) {
        sub_length_ = 0;
        state_ = State::kSub;
      } else {
        state_ = State::kData;  // NOP, go-ahead, break, ...: nothing for the door
      }
      return;
    case State::kOption:
      Answer(command_, byte);
      state_ = State::kData;
      return;
    case State::kSub:
      if (byte == kIac) {
        state_ = State::kSubIac;
      } else if (++sub_length_ > kMaxSubnegotiation) {
        state_ = State::kData;  // no client sends this much: give the keyboard back
      }
      return;
    case State::kSubIac:
      if (byte == kSe) {
        state_ = State::kData;
      } else if (byte == kIac) {
        // A doubled IAC inside a sub-negotiation counts as one content byte.
        state_ = ++sub_length_ > kMaxSubnegotiation ? State::kData : State::kSub;
      } else {
        state_ = State::kIac;  // a command inside a broken sub-negotiation ends it
        // Re-entering in the kIac state handles this byte as the command that follows an IAC.
        Take(byte);
      }
      return;
  }
}

// A reply goes out only when the option's state changes: DO 1 twice gives one WILL 1, and DONT or
// WONT of an option that is off gives nothing.
void TelnetCallerLine::Answer(uint8_t command, uint8_t option) {
  switch (command) {
    case kDo:
      if (!DoorWillDo(option)) {
        Reply(kWont, option);
      } else if (!ours_[option]) {
        ours_[option] = true;
        Reply(kWill, option);
      }
      return;
    case kDont:
      if (ours_[option]) {
        ours_[option] = false;
        Reply(kWont, option);
      }
      return;
    case kWill:
      if (!ClientMayDo(option)) {
        Reply(kDont, option);
      } else if (!theirs_[option]) {
        theirs_[option] = true;
        Reply(kDo, option);
      }
      return;
    case kWont:
      if (theirs_[option]) {
        theirs_[option] = false;
        Reply(kDont, option);
      }
      return;
    default:
      return;
  }
}

void TelnetCallerLine::Reply(uint8_t command, uint8_t option) {
  // The count is kept per option across all four commands, so a flood of DO 24 gets at most
  // kMaxAnswersPerOption (4) WONT 24 replies.
  if (answers_[option] >= kMaxAnswersPerOption) return;
  ++answers_[option];
  const char bytes[3] = {static_cast<char>(kIac), static_cast<char>(command),
                         static_cast<char>(option)};
  inner().SendString(std::string_view(bytes, 3));
}

void TelnetCallerLine::FlushInput() {
  // What is there now goes through the protocol (so requests in it are answered), then the
  // data is dropped.
  for (size_t seen = 0; seen < kMaxBytesPerPass && inner().DataWaiting(); ++seen) {
    const int byte = inner().ReadByte();
    if (byte < 0) break;
    Take(static_cast<uint8_t>(byte));
  }
  data_.clear();
}

bool TelnetCallerLine::DataWaiting() {
  Pump();
  return !data_.empty();
}

int TelnetCallerLine::ReadByte() {
  Pump();
  if (data_.empty()) return -1;
  const int byte = data_.front();
  data_.pop_front();
  return byte;
}

void TelnetCallerLine::SendString(std::string_view bytes) {
  // Bytes without FFh go to the inner line unchanged, with no copy.
  if (bytes.find(static_cast<char>(kIac)) == std::string_view::npos) {
    inner().SendString(bytes);
    return;
  }
  std::string out;
  out.reserve(bytes.size() + 8);
  for (char c : bytes) {
    out.push_back(c);
    if (static_cast<uint8_t>(c) == kIac) out.push_back(c);
  }
  inner().SendString(out);
}

}  // namespace platform
