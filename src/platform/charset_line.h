#ifndef PLATFORM_CHARSET_LINE_H_
#define PLATFORM_CHARSET_LINE_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "platform/caller_line_filter.h"

namespace platform {

// The caller's character set around a caller line. The door always writes CP437; a CP437
// caller gets those bytes as they are, a UTF-8 caller gets every byte 80h-FFh as the Unicode
// character CP437 shows for it, and a clear screen (ESC[2J) followed by a cursor home, which
// UTF-8 terminals do not do on a clear. Bytes below 80h (text, controls, escape sequences)
// and everything received go through unchanged.
//
// kAuto finds out on the door's first cursor-position request (ESC[6n, sent by the ANSI
// check): it asks for the position, sends U+FEFF (a zero-width no-break space, EF BB BF) and
// asks again. A UTF-8 terminal shows U+FEFF as nothing, a CP437 terminal as three
// characters; the first answer is kept from the door, the second is passed on. On a CP437
// terminal the three characters are blanked again. Until a decision the line behaves as
// CP437; a terminal that does not answer stays CP437. A terminal that answers the first
// request but not the second within kSecondReportMillis has answered all the same: it is
// taken as CP437 and the door gets the first answer.
class CharsetCallerLine : public CallerLineFilter {
 public:
  enum class Mode { kCp437, kUtf8, kAuto };
  static constexpr int64_t kSecondReportMillis = 1000;

  // `now_millis` is a monotonic clock in milliseconds (the steady clock when empty).
  CharsetCallerLine(std::unique_ptr<CallerLine> inner, Mode mode,
                    std::function<int64_t()> now_millis = {});

  // The character set in use now: kAuto while undecided.
  Mode mode() const { return mode_; }

  void FlushInput() override;
  bool DataWaiting() override;
  int ReadByte() override;
  void SendString(std::string_view bytes) override;

 private:
  static constexpr int kMaxProbes = 2;
  void Pump();
  void TakeDuringProbe(uint8_t byte);
  void OnPositionReport(int row, int col);
  // Ends a probe whose second report is overdue: CP437, the first report to the door.
  void EndOverdueProbe();
  std::string Encode(std::string_view bytes);

  Mode mode_;
  std::deque<uint8_t> data_;
  // The probe: waiting for the two position reports.
  bool probing_ = false;
  int probes_sent_ = 0;
  int first_row_ = 0, first_col_ = 0;
  bool have_first_ = false;
  int64_t first_at_ = 0;       // when the first report came
  std::string first_report_;   // its bytes
  std::function<int64_t()> now_millis_;
  std::string report_;  // the bytes of a position report being received
  // How much of ESC[2J the last bytes sent ended with.
  size_t clear_matched_ = 0;
};

}  // namespace platform

#endif  // PLATFORM_CHARSET_LINE_H_
