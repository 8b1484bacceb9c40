// DOOR32.SYS: 11 lines, the caller's connection first (comm type and handle), then who calls.
#include <cctype>

#include "dropfiles/conversions.h"
#include "dropfiles/drop_file_kind.h"
#include "dropfiles/text_drop_files.h"

namespace dropfiles {

namespace {

// Numbers a BBS writes that a 16-bit field cannot hold are limited, not an overflow error:
// DOOR32.SYS comes from hosts with 32-bit user numbers and second counts.
int Clamped(std::string_view line, int low, int high) {
  const double value = ValueOf(line);
  if (value < low) return low;
  if (value > high) return high;
  return static_cast<int>(value);
}

// The handle as written, or -1 when the line holds no plain number (blank, "-1", text).
int HandleOf(const std::string& line) {
  if (line.empty() || line.size() > 9) return -1;
  for (char c : line) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
  }
  return static_cast<int>(ValueOf(line));
}

}  // namespace

int Door32MinutesLeft(std::string_view line, std::string_view bbs_software) {
  constexpr int kDayMinutes = 1440;
  int value = Clamped(line, 0, 1 << 30);
  // WWIV writes seconds; a value above a day's minutes is seconds from any host.
  if (UpperCase(bbs_software).starts_with("WWIV") || value > kDayMinutes) value /= 60;
  return value > kDayMinutes ? kDayMinutes : value;
}

void FillDoor32(const std::vector<std::string>& lines, const ParseInput& input, SessionInfo& info) {
  const platform::LocalTime& now = input.now;
  auto line = [&](size_t n) -> const std::string& { return LineAt(lines, n); };
  info.LocalDisplay = -1;
  info.LastCallDate = DateMmDdYy(now);
  info.LogonTime = HourMinute(now);
  info.LogonMinute = MinuteOfDay(now);
  info.TimesOn = 1;

  info.CommType = Clamped(line(1), 0, 2);
  info.CommHandle = HandleOf(line(2));
  info.ComPortName = line(1);
  info.ComPort = info.CommType == 1 ? 1 : 0;
  info.BaudRateText = line(3);
  info.PortBaud = line(3);
  info.ConnectBaud = info.CommType == 0 ? std::string("LOCAL") : line(3);
  if (info.ConnectBaud.empty()) info.ConnectBaud = "38400";
  info.DropBbsName = line(4);
  info.UserRecordNumber = Clamped(line(5), 0, 1 << 30);
  info.SysopCaller = info.UserRecordNumber == 1 ? 1 : 0;
  info.CallerName = line(6);
  info.AliasName = line(7);
  if (info.CallerName.empty()) info.CallerName = info.AliasName;
  info.SecurityLevel = Clamped(line(8), 0, 1 << 30);
  info.TimeLeftMinutes = Door32MinutesLeft(line(9), line(4));
  info.GraphicsMode = line(10);
  const int emulation = Clamped(line(10), 0, 4);
  // ANSI, RIP and "max graphics" terminals take ANSI; ASCII and Avatar are left to the check.
  if (emulation == 1 || emulation >= 3) {
    info.AnsiTerminal = -1;
    info.AnsiColor = -1;
  }
  info.NodeNumber = Clamped(line(11), 1, 32767);
}

}  // namespace dropfiles
