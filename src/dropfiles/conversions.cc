/*
 * Converts between drop-file text and the numbers and strings the session record holds. ValueOf is
 * the single number parser: the limiting functions, CarriedNumber, MinutesOfTime, the port checks
 * and the date helpers all read through it, so its leniency carries into each of them. That
 * leniency covers leading blanks, ignored trailing text, and 0 for text with no number.
 * SplitFileLines cuts a file while keeping every byte; SplitLinesUnpadded and SplitLines trim and
 * pad its lines, and LineAt reads them by a 1-based index. JoinLines, LineEndOf and CarriedNumber
 * work the other way, so a file can be written back with the line ends and number forms it was
 * read with.
 */
#include "dropfiles/conversions.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace dropfiles {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Builds a cleaned copy for std::from_chars, which takes neither a leading "+" nor a "D" exponent.
// Anything after the number is ignored, so "45 MIN" gives 45 and "12:30" gives 12.
double ValueOf(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  // The number is copied into a form std::from_chars takes: no "+" sign, "e" for the exponent.
  std::string number;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    if (text[i] == '-') number += '-';
    ++i;
  }
  // Integer and fraction digits are counted together, so ".5" is a number but ".", "-" and ""
  // return 0 at the check below.
  size_t digits = 0;
  while (i < text.size() && IsDigit(text[i])) {
    number += text[i++];
    ++digits;
  }
  if (i < text.size() && text[i] == '.') {
    number += text[i++];
    while (i < text.size() && IsDigit(text[i])) {
      number += text[i++];
      ++digits;
    }
  }
  if (digits == 0) return 0.0;
  // "D" is accepted as an exponent marker and written as "e", so "2D2" becomes "2e2", that is 200.
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E' || text[i] == 'd' || text[i] == 'D')) {
    size_t j = i + 1;
    std::string exponent = "e";
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
      if (text[j] == '-') exponent += '-';
      ++j;
    }
    size_t exponent_digits = 0;
    while (j < text.size() && IsDigit(text[j])) {
      exponent += text[j++];
      ++exponent_digits;
    }
    // A marker without digits is left out of the copy, so "1e" parses as 1.
    if (exponent_digits > 0) number += exponent;
  }
  double value = 0.0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  (void)end;
  if (ec == std::errc::result_out_of_range) {
    // Too large gives an infinity (which no field holds), too small gives 0.
    bool negative = number[0] == '-';
    size_t e = number.find('e');
    // On result_out_of_range, from_chars leaves value untouched. A negative exponent means
    // underflow, so "1e-400" gives 0. Otherwise the value overflowed: "-1e999" gives -HUGE_VAL,
    // which the limiting functions then clamp.
    bool tiny = e != std::string::npos && number.size() > e + 1 && number[e + 1] == '-';
    if (tiny) return 0.0;
    return negative ? -HUGE_VAL : HUGE_VAL;
  }
  return value;
}

// Rounds first, then clamps. 32767.6 rounds to 32768, which is clamped to 32767; an infinity from
// ValueOf lands on a bound, and NaN gives 0.
int16_t LimitToInt16(double value) {
  const double rounded = std::nearbyint(value);  // the default rounding mode rounds halves to even
  if (std::isnan(rounded)) return 0;
  if (rounded >= 32767.0) return 32767;
  if (rounded <= -32768.0) return -32768;
  return static_cast<int16_t>(rounded);
}

int32_t LimitToInt32(double value) {
  const double rounded = std::nearbyint(value);
  if (std::isnan(rounded)) return 0;
  if (rounded >= 2147483647.0) return 2147483647;
  // The minimum is written as -2147483647 - 1 because 2147483648 does not fit an int literal.
  if (rounded <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(rounded);
}

std::string CarriedNumber(const std::vector<std::string>& lines_read, size_t n, long long value,
                          const std::string& formatted) {
  // Past the lines read, or with no lines at all, there is nothing to carry, so the format's form
  // is used.
  if (n == 0 || n > lines_read.size()) return formatted;
  const std::string& line = lines_read[n - 1];
  // A line that is exactly the plain decimal of value is rewritten in the format's form: "45" with
  // formatted " 45" gives " 45".
  if (line == Number(value)) return formatted;
  // The field still holds what the line gave on reading (in a 16-bit or a 32-bit field):
  // nothing changed it, so the line goes back as it came. A value set since goes back in the
  // format's form.
  const double read = ValueOf(line);
  // Both widths are tried because the field's size is not known here. "32768" read into a 16-bit
  // field gave 32767, and LimitToInt16 still maps it there, so "32768" goes back unchanged.
  // Likewise " 7" and "007" return as written while value is 7.
  if (LimitToInt16(read) == value || LimitToInt32(read) == value) return line;
  return formatted;
}

std::string LineEndOf(std::string_view bytes) {
  // Only the first CR or LF decides, so "COM1:\n19200\r\n" gives LF. A CR at the very end counts
  // as CR alone.
  const size_t at = bytes.find_first_of("\r\n");
  if (at == std::string_view::npos) return "\r\n";
  if (bytes[at] == '\n') return "\n";
  return at + 1 < bytes.size() && bytes[at + 1] == '\n' ? "\r\n" : "\r";
}

// Mid takes characters 1-2 and Right the last two, and the colon's place is never checked. "9:30"
// reads "9:" as 9 and "30" as 30, giving 570.
int MinutesOfTime(std::string_view hh_mm) {
  // Two characters hold at most 99 (or 9e9 cut to "9e"), so the sum always fits.
  double minutes = ValueOf(Mid(hh_mm, 1, 2)) * 60 + ValueOf(Right(hh_mm, 2));
  return static_cast<int>(std::nearbyint(minutes));
}

int PortNumberOf(std::string_view port_name) {
  // The first three characters are skipped unchecked, and ValueOf stops at ":". "COM2:" gives 2,
  // while "COM-1" and "COM99999" fall outside 1-15 and give 0.
  double port = std::nearbyint(ValueOf(port_name.size() > 3 ? port_name.substr(3) : ""));
  if (port >= 1 && port <= 15) return static_cast<int>(port);
  return 0;
}

bool PortNameSaysLocal(std::string_view port_name) {
  const std::string name = UpperCase(Trim(port_name));
  if (name == "LOCAL") return true;
  // The leading digit is required because ValueOf also returns 0 for "COM", "COMX" or "COM-0". The
  // left trim still lets "COM 0" count.
  const std::string number = TrimLeft(name.size() > 3 ? std::string_view(name).substr(3) : "");
  return !number.empty() && IsDigit(number[0]) && ValueOf(number) == 0.0;
}

bool SaysYes(std::string_view line, std::string_view yes) {
  return UpperCase(Trim(line)) == UpperCase(yes);
}

std::string Trim(std::string_view text) { return TrimRight(TrimLeft(text)); }

std::string TrimLeft(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

std::string TrimRight(std::string_view text) {
  size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string() : std::string(text.substr(0, last + 1));
}

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string Mid(std::string_view text, size_t first, size_t count) {
  // first is 1-based, so 0 or a place past the end gives an empty string; substr clamps count to
  // what remains.
  if (first < 1 || first > text.size()) return std::string();
  return std::string(text.substr(first - 1, count));
}

std::string Right(std::string_view text, size_t count) {
  return count >= text.size() ? std::string(text) : std::string(text.substr(text.size() - count));
}

std::vector<std::string> SplitLines(std::string_view bytes, size_t max_lines, bool strip) {
  std::vector<std::string> lines = SplitLinesUnpadded(bytes, max_lines, strip);
  // Only pads: the unpadded list never holds more than max_lines.
  lines.resize(max_lines);
  return lines;
}

std::vector<std::string> SplitLinesUnpadded(std::string_view bytes, size_t max_lines, bool strip) {
  std::vector<std::string> lines = SplitFileLines(bytes, max_lines).lines;
  if (strip) {
    for (std::string& line : lines) line = Trim(line);
  }
  return lines;
}

FileLines SplitFileLines(std::string_view bytes, size_t max_lines) {
  FileLines file;
  size_t i = 0;
  // A Ctrl-Z at the start of a line stops the loop and stays, with all after it, in rest.
  while (file.lines.size() < max_lines && i < bytes.size() && bytes[i] != '\x1a') {
    size_t end = i;
    // A Ctrl-Z inside a line ends it with an empty end, and the next pass stops there.
    // "1\r\n2\x1a\r\n3" gives lines "1" and "2", ends "\r\n" and "", and rest "\x1a\r\n3".
    while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n' && bytes[end] != '\x1a')
      ++end;
    file.lines.emplace_back(bytes.substr(i, end - i));
    i = end;
    // CR LF is one end. LF then CR is two ends, the CR closing an empty line. A final end opens no
    // further line, since the loop needs bytes left.
    if (i < bytes.size() && bytes[i] == '\r') ++i;
    if (i < bytes.size() && bytes[i] == '\n') ++i;
    file.ends.emplace_back(bytes.substr(end, i - end));
  }
  file.rest = std::string(bytes.substr(i));
  return file;
}

const std::string& LineAt(const std::vector<std::string>& lines, size_t n) {
  // The static empty string lets an index of 0 or past the end still return a reference.
  static const std::string kEmpty;
  return n >= 1 && n <= lines.size() ? lines[n - 1] : kEmpty;
}

std::string JoinLines(const std::vector<std::string>& lines, std::string_view line_end) {
  std::string out;
  for (const std::string& line : lines) {
    out += line;
    // Every line gets an end, the last included: {"a","b"} with "\n" gives "a\nb\n".
    out += line_end;
  }
  return out;
}

std::string Number(long long value) { return std::to_string(value); }

std::string HourMinute(const platform::LocalTime& now) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d", now.hour % 100, now.minute % 100);
  return buf;
}

int MinuteOfDay(const platform::LocalTime& now) { return now.hour * 60 + now.minute; }

std::string DateMmDdYy(const platform::LocalTime& now) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%02d", now.month % 100, now.day % 100,
                ((now.year % 100) + 100) % 100);
  return buf;
}

namespace {
struct BaudCode {
  const char* code;
  const char* baud;
};
// One table serves both directions, so a code and its speed map to each other.
constexpr BaudCode kBaudCodes[] = {{"0", "2400"}, {"1", "300"},   {"2", "1200"},
                                   {"3", "9600"}, {"4", "19200"}, {"5", "LOCAL"}};
}  // namespace

std::string BaudOfCallInfoCode(std::string_view code) {
  for (const BaudCode& entry : kBaudCodes)
    if (code == entry.code) return entry.baud;
  return std::string(code);
}

std::string CallInfoCodeOfBaud(std::string_view connect_baud) {
  for (const BaudCode& entry : kBaudCodes)
    if (connect_baud == entry.baud) return entry.code;
  return std::string(connect_baud);
}

int GtUserSecurityLevel(char first) {
  // Each range counts down from its last character. With a signed char, bytes above 127 are
  // negative and fall through to 63.
  if (first >= 'a' && first <= 'z') return 'z' - first + 1;
  if (first >= 'A' && first <= 'Z') return 'Z' - first + 27;
  if (first >= '0' && first <= '9') return '9' - first + 53;
  return 63;
}

int PcbDayNumber(int year, int month, int day) {
  static constexpr int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  // Scaling by 100 keeps the quarter days exact; scaled/100 is (year - 1900) x 365.25, rounded
  // down. For 1993, 72794325 - 69397500 = 3396825 gives 33968, and 1 March adds 59 + 1 for 34028.
  long long scaled = static_cast<long long>(year) * 36525 - 69397500;
  // Rounds toward minus infinity for years before 1900: 1899 gives -36525, hence -366, where plain
  // division would give -365.
  long long whole = scaled >= 0 ? scaled / 100 : -((-scaled + 99) / 100);  // rounded down
  long long result = whole + day;
  if (month >= 1 && month <= 12) result += kDaysBefore[month - 1];
  return static_cast<int>(result);
}

int PcbDayNumberOfYymmdd(std::string_view yymmdd) {
  std::string text = Trim(yymmdd);
  // Empty text also gives npos, so blank and all-zero text both return 0 without parsing.
  if (text.find_first_not_of('0') == std::string::npos) return 0;  // empty or all zeros
  auto part = [&](size_t first) {
    return static_cast<int>(std::nearbyint(ValueOf(Mid(text, first, 2))));
  };
  // Characters 1-2, 3-4 and 5-6 give year, month and day through ValueOf and rounding: "930301"
  // gives 1993, 3, 1.
  return PcbDayNumber(1900 + part(1), part(3), part(5));
}

}  // namespace dropfiles
