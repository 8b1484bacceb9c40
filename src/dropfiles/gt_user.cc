// GTUSER.BBS: one line of blank-separated values, ending with the logon time HH:MM.
//
//   a JOHN SMITH;JR SY 2400,9600 ANSI 12-04-93 60 45 10:15
//   ^ level letter     field 4     field 5 6        7  8  last 5 characters
//
// Field k runs from the k-th cut blank to the character before the next one; the blank after
// field 6 is looked for from two characters on, so field 6 always holds at least one character.
#include <algorithm>
#include <array>

#include "dropfiles/conversions.h"
#include "dropfiles/drop_file_kind.h"
#include "dropfiles/text_drop_files.h"
#include "platform/dos_errors.h"
#include "platform/errors.h"

namespace dropfiles {

namespace {

// Position (from 1) of the first blank at or after `start`; 0 when there is none.
size_t BlankFrom(const std::string& line, size_t start) {
  if (start < 1 || start > line.size()) return 0;
  size_t pos = line.find(' ', start - 1);
  return pos == std::string::npos ? 0 : pos + 1;
}

}  // namespace

void FillGtUser(const std::vector<std::string>& lines, const ParseInput& input, SessionInfo& info) {
  constexpr int kLabel = kLabelGtUser;
  const platform::LocalTime& now = input.now;
  const std::string line = Trim(LineAt(lines, 1));

  std::array<size_t, 10> cut{};  // cut[1] .. cut[9]
  cut[1] = BlankFrom(line, 1);
  for (int k = 2; k <= 9; ++k) {
    if (cut[k - 1] == 0) break;
    cut[k] = BlankFrom(line, cut[k - 1] + (k == 7 ? 2 : 1));
  }
  if (std::find(cut.begin() + 1, cut.end(), 0u) != cut.end())
    throw platform::RuntimeError(platform::DosError::kIllegalFunctionCall, kLabel,
                                 "GTUSER.BBS line has too few fields");
  auto field = [&](int k) { return Trim(Mid(line, cut[k], cut[k + 1] - cut[k])); };

  info.SecurityLevel = GtUserSecurityLevel(line[0]);
  info.FirstName = field(1);
  info.LastName = field(2);
  std::replace(info.LastName.begin(), info.LastName.end(), ';', ' ');
  info.CallerName = info.FirstName + " " + info.LastName;
  if (line.find(" SY ") != std::string::npos) info.SysopCaller = 1;

  const std::string speed = field(4);
  size_t comma = speed.find(',');
  if (comma != std::string::npos) {
    info.PortBaud = TrimLeft(speed.substr(0, comma));
    info.ConnectBaud = TrimRight(speed.substr(comma + 1));
  } else {
    info.ConnectBaud = speed;
  }
  if (speed.find("LOCAL") != std::string::npos) info.ConnectBaud = "LOCAL";
  if (field(5) == "ANSI") info.AnsiColor = -1;
  info.LastCallDate = field(6);
  const int minutes_a = Int16Of(field(7));
  const int minutes_b = Int16Of(field(8));

  info.LogonTime = Right(line, 5);
  info.LogonMinute = MinutesOfTime(info.LogonTime);
  int used = MinuteOfDay(now) - info.LogonMinute;
  if (used < 0) used += 1440;  // logged on before midnight
  info.TimeLeftMinutes = LimitToInt16(std::min(minutes_a, minutes_b) - used);
  info.LocalDisplay = -1;
}

void ParseGtUser(const std::vector<std::string>& lines, const platform::LocalTime& now,
                 SessionInfo& info) {
  ParseTextDropFile(DropFileKindOf(kKindGtUser), lines, ParseInput{"", now}, info);
}

}  // namespace dropfiles
