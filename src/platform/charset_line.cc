/*
 * Wraps another caller line to translate the door's CP437 output and, in kAuto, to find the
 * caller's character set. SendString either encodes each byte with Encode (kUtf8) or builds a
 * probe into the first cursor-position request. While probing, DataWaiting, ReadByte and
 * FlushInput pull bytes from the inner line through TakeDuringProbe, which separates position
 * reports from the caller's keys into data_. OnPositionReport or EndOverdueProbe ends the probe
 * and fixes the mode. After that, reads go straight to the inner line once data_ is empty.
 */
#include "platform/charset_line.h"

#include <cctype>
#include <chrono>
#include <cstdlib>

#include "platform/cp437.h"

namespace platform {

namespace {
constexpr std::string_view kPositionRequest = "\x1b[6n";
constexpr std::string_view kZeroWidthSpace = "\xEF\xBB\xBF";
constexpr std::string_view kClear = "\x1b[2J";
constexpr std::string_view kHome = "\x1b[H";
// A position report is ESC [ row ; col R; anything longer is not one.
constexpr size_t kMaxReport = 16;
// One flush looks at no more than this many bytes, however fast they come.
constexpr size_t kMaxFlushBytes = 4096;
}  // namespace

CharsetCallerLine::CharsetCallerLine(std::unique_ptr<CallerLine> inner, Mode mode,
                                     std::function<int64_t()> now_millis)
    : CallerLineFilter(std::move(inner)), mode_(mode), now_millis_(std::move(now_millis)) {
  // An empty clock is replaced by the steady clock in milliseconds, so the overdue-probe check
  // always has a time source.
  if (!now_millis_) {
    now_millis_ = [] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(
                 std::chrono::steady_clock::now().time_since_epoch())
          .count();
    };
  }
}

// The space reserved is one and a half times the input. clear_matched_ carries a partial ESC[2J
// across calls, so a clear split over two SendString calls still gets its home. On a mismatch, an
// ESC restarts the match at 1: ESC ESC [ 2 J still matches. Bytes from 80h up never match, because
// the match runs on the CP437 input.
std::string CharsetCallerLine::Encode(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  for (char c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte >= 0x80) {
      out += Cp437ToUtf8(byte);
    } else {
      out.push_back(c);
    }
    if (c == kClear[clear_matched_]) {
      if (++clear_matched_ == kClear.size()) {
        out += kHome;
        clear_matched_ = 0;
      }
    } else {
      clear_matched_ = c == kClear[0] ? 1 : 0;
    }
  }
  return out;
}

void CharsetCallerLine::SendString(std::string_view bytes) {
  if (mode_ == Mode::kUtf8) {
    inner().SendString(Encode(bytes));
    return;
  }
  // probes_sent_ caps the probes at kMaxProbes. Once a decision is made, mode_ is no longer kAuto,
  // so no further probe is sent.
  if (mode_ == Mode::kAuto && probes_sent_ < kMaxProbes) {
    const size_t at = bytes.find(kPositionRequest);
    if (at != std::string_view::npos) {
      ++probes_sent_;
      probing_ = true;
      have_first_ = false;
      report_.clear();
      std::string out(bytes.substr(0, at + kPositionRequest.size()));
      out += kZeroWidthSpace;
      // substr(at) repeats the request and the rest. For example, "A" ESC[6n "B" goes out as "A"
      // ESC[6n, EF BB BF, ESC[6n "B".
      out += bytes.substr(at);
      inner().SendString(out);
      return;
    }
  }
  inner().SendString(bytes);
}

void CharsetCallerLine::OnPositionReport(int row, int col) {
  if (!have_first_) {
    have_first_ = true;
    first_row_ = row;
    first_col_ = col;
    first_at_ = now_millis_();
    return;
  }
  probing_ = false;
  // An unchanged position means U+FEFF took no cells, so the terminal is UTF-8. First 5;10 then
  // 5;13 means CP437, and the fix-up sent is ESC[5;10H, three blanks, ESC[5;10H.
  if (col == first_col_ && row == first_row_) {
    mode_ = Mode::kUtf8;
  } else {
    mode_ = Mode::kCp437;
    // Blank the three characters the probe left on a CP437 terminal.
    const std::string at =
        "\x1b[" + std::to_string(first_row_) + ";" + std::to_string(first_col_) + "H";
    inner().SendString(at + "   " + at);
  }
}

void CharsetCallerLine::EndOverdueProbe() {
  // Waits only when the first report is in, no second report is partly received, and at least
  // kSecondReportMillis have passed since the first.
  if (!probing_ || !have_first_ || !report_.empty() ||
      now_millis_() - first_at_ < kSecondReportMillis) {
    return;
  }
  probing_ = false;
  mode_ = Mode::kCp437;
  // Whatever the terminal made of U+FEFF, the cells after the first position are blanked.
  const std::string at =
      "\x1b[" + std::to_string(first_row_) + ";" + std::to_string(first_col_) + "H";
  inner().SendString(at + "   " + at);
  // The door's request got no answer of its own, so the kept first report is handed to the door
  // instead.
  for (char c : first_report_) data_.push_back(static_cast<uint8_t>(c));
}

void CharsetCallerLine::TakeDuringProbe(uint8_t byte) {
  if (report_.empty()) {
    if (byte == 0x1b) {
      report_.push_back(static_cast<char>(byte));
    } else {
      data_.push_back(byte);
    }
    return;
  }
  report_.push_back(static_cast<char>(byte));
  // A report must have '[' second, then only digits, ';' or 'R'. The byte that breaks the pattern
  // goes to data_ with the rest, so no key press is lost.
  const bool fits = (report_.size() == 2 && byte == '[') ||
                    (report_.size() > 2 && (std::isdigit(byte) || byte == ';' || byte == 'R'));
  if (!fits || report_.size() > kMaxReport) {
    // Not a position report: the bytes are the caller's.
    for (char c : report_) data_.push_back(static_cast<uint8_t>(c));
    report_.clear();
    return;
  }
  if (byte != 'R') return;
  const std::string report = report_;
  report_.clear();
  const size_t semicolon = report.find(';');
  if (semicolon == std::string::npos) {
    for (char c : report) data_.push_back(static_cast<uint8_t>(c));
    return;
  }
  // For ESC[12;34R, the row is parsed from offset 2 and the column from after the ';', giving 12
  // and 34.
  const int row = std::atoi(report.c_str() + 2);
  const int col = std::atoi(report.c_str() + semicolon + 1);
  // This is read before OnPositionReport, which sets have_first_.
  const bool first = !have_first_;
  if (first) first_report_ = report;
  OnPositionReport(row, col);
  // The first report answers the door's request no more than the probe's; the second one is
  // the door's.
  if (!first) {
    for (char c : report) data_.push_back(static_cast<uint8_t>(c));
  }
}

void CharsetCallerLine::Pump() {
  if (!probing_) return;
  // Reading stops as soon as a byte is ready for the door, so parsing keeps pace with reads and
  // the order of bytes is kept.
  while (probing_ && data_.empty() && inner().DataWaiting()) {
    const int byte = inner().ReadByte();
    if (byte < 0) break;
    TakeDuringProbe(static_cast<uint8_t>(byte));
  }
  EndOverdueProbe();
}

void CharsetCallerLine::FlushInput() {
  data_.clear();
  if (probing_) {
    // Reports still to come belong to the probe: read what is there through it.
    for (size_t seen = 0; probing_ && seen < kMaxFlushBytes && inner().DataWaiting(); ++seen) {
      const int byte = inner().ReadByte();
      if (byte < 0) break;
      TakeDuringProbe(static_cast<uint8_t>(byte));
    }
    data_.clear();
    return;
  }
  inner().FlushInput();
}

bool CharsetCallerLine::DataWaiting() {
  Pump();
  // While probing, inner bytes count as waiting only after TakeDuringProbe has moved them into
  // data_.
  return !data_.empty() || (!probing_ && inner().DataWaiting());
}

int CharsetCallerLine::ReadByte() {
  Pump();
  if (!data_.empty()) {
    const int byte = data_.front();
    data_.pop_front();
    return byte;
  }
  // While probing, inner bytes are never returned raw, because they may be part of a position
  // report.
  return probing_ ? -1 : inner().ReadByte();
}

}  // namespace platform
