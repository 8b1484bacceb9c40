// The sysop's console: the two status rows under the shared text area and the local keys that
// control the call. Keys reach this only from the local keyboard, never from the caller.
#include <cmath>
#include <cstdio>

#include "hatchway/door.h"

namespace hatchway {

namespace {

// PC text attributes: background in the high nibble, foreground in the low one, bit 7 for
// blinking, so 0xF0 is 0x70 blinking.
constexpr uint8_t kBlackOnWhite = 0x70;
constexpr uint8_t kYellowOnRed = 0x4E;
constexpr uint8_t kBlinkBlackOnWhite = 0xF0;

// Writes `text` straight into the status rows, returning the column after it.
int Put(platform::AnsiScreen& s, int row, int col, std::string_view text, uint8_t attr) {
  // Characters past column 80 are dropped, so the returned column is at most 81.
  for (char c : text) {
    if (col > 80) break;
    s.PutCell(row, col++, static_cast<uint8_t>(c), attr);
  }
  return col;
}

// A number wider than `width` comes back whole, not cut: 12345 at width 4 gives "12345".
std::string RightAligned(long value, int width) {
  std::string digits = std::to_string(value);
  return digits.size() >= static_cast<size_t>(width)
             ? digits
             : std::string(static_cast<size_t>(width) - digits.size(), ' ') + digits;
}

// "##,###" above 9999, "#,###" above 999, "###" above 99, "##" above 9, " d " for 0-9.
std::string TimesOnText(long n) {
  // One comma goes before the last three digits: 1234 gives "1,234", 12345 gives "12,345"; 10 to
  // 999 come back plain, 7 as " 7 ".
  if (n > 999) {
    std::string d = std::to_string(n);
    return d.substr(0, d.size() - 3) + "," + d.substr(d.size() - 3);
  }
  if (n > 9) return std::to_string(n);
  return " " + std::to_string(n) + " ";
}

void BlankStatusRows(platform::AnsiScreen& s) {
  for (int row = 24; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) s.PutCell(row, col, ' ', kBlackOnWhite);
  }
}

// A one-digit node gets a trailing blank, so for nodes 1 to 99 the caller's text starts at column
// 3 (node 10 gives "10(").
int PutNode(platform::AnsiScreen& s, int node) {
  std::string text = std::to_string(node);
  if (node < 10) text += ' ';
  return Put(s, 24, 1, text, kYellowOnRed);
}

// Drop-file kinds 1 and 2 count as PCBoard; only they get the sysop flag cell and the Alt-N/Alt-X
// keys.
bool IsPcboard(int kind) { return kind == 1 || kind == 2; }

// -1 is on and 0 off; any value other than -1 becomes -1.
void Toggle(int& flag) { flag = flag == -1 ? 0 : -1; }

}  // namespace

// Recomputes the time account first so the minutes shown are current, and clears HelpShown so the
// next Home shows the help rows again; the rows are written with the window opened to row 25, then
// the window goes back to rows 1-23.
void Door::ShowStatusLines() {
  TimeAccounting();
  HelpShown = 0;
  if (!ShowsLocally()) return;
  platform::AnsiScreen& s = p_.screen;
  s.SetWindow(1, 25);
  BlankStatusRows(s);

  int col = PutNode(s, info_.NodeNumber);
  std::string who = "(" + info_.ConnectBaud;
  if (info_.ErrorCorrecting != 0 && info_.LocalMode == 0) who += "E";
  who += ") " + info_.CallerName;
  col = Put(s, 24, col, who, kBlackOnWhite);
  const std::string door = info_.DoorName + DoorVersion;
  // Centres the door name in 79 columns: "KLUNE 1.5" is 9 characters, (79 - 9) / 2 = 35, so it
  // starts at column 35.
  int door_col = static_cast<int>(std::nearbyint((79.0 - static_cast<double>(door.size())) / 2.0));
  // A long caller entry pushes the door name to two columns after it instead of overwriting it.
  if (col > door_col) door_col = col + 2;
  Put(s, 24, door_col, door, kBlackOnWhite);
  // Both widths end the number at column 73, next to the flag cell at 74.
  if (info_.MinutesUsed > 999) {
    Put(s, 24, 70, RightAligned(info_.MinutesUsed, 4), kBlackOnWhite);
  } else {
    Put(s, 24, 71, RightAligned(info_.MinutesUsed, 3), kBlackOnWhite);
  }
  if (IsPcboard(info_.DropFileKind)) {
    Put(s, 24, 74, info_.SysopFlag.empty() ? " " : info_.SysopFlag.substr(0, 1),
        kBlinkBlackOnWhite);
  }
  Put(s, 24, 75, info_.LogonTime, kBlackOnWhite);

  Put(s, 25, 1, info_.AnsiTerminal == -1 ? "G" : "A", kBlackOnWhite);
  Put(s, 25, 3, "(" + info_.LastCallDate + ")  ", kBlackOnWhite);
  Put(s, 25, 15, "Sec(0)=" + std::to_string(info_.SecurityLevel), kBlackOnWhite);
  // Times On's width varies, so Up:Dn starts at the column Put returns instead of a fixed one.
  col = Put(s, 25, 27, "Times On=" + TimesOnText(info_.TimesOn), kBlackOnWhite);
  Put(s, 25, col,
      "  Up:Dn=" + std::to_string(info_.Uploads) + ":" + std::to_string(info_.Downloads),
      kBlackOnWhite);
  Put(s, 25, 60, "HOME=Help", kBlackOnWhite);
  if (info_.MinutesLeftNow > 999) {
    Put(s, 25, 70, RightAligned(info_.MinutesLeftNow, 4), kBlackOnWhite);
  } else {
    Put(s, 25, 71, RightAligned(info_.MinutesLeftNow, 3), kBlackOnWhite);
  }
  const platform::LocalTime now = p_.clock.Now();
  char clock_text[8];
  std::snprintf(clock_text, sizeof clock_text, "%02d:%02d", now.hour, now.minute);
  Put(s, 25, 75, clock_text, kBlackOnWhite);

  s.SetWindow(1, 23);
  s.SetAttribute(0x0F);
  s.SetCursor(CurRow, CurCol);
}

// LocalDisplay -1 means the local screen shows the caller's screen, 0 that it is blank;
// hidden_screen_ holds the caller's screen while it is blank.
void Door::SetLocalDisplay(bool on) {
  platform::AnsiScreen& s = p_.screen;
  if (on) {
    if (ShowsLocally()) return;
    info_.LocalDisplay = -1;
    // The caller's screen as it is now, at once, and the status rows under it.
    s.Restore(hidden_screen_.cells());
    s.SetWindow(1, 25);
    BlankStatusRows(s);
    s.SetWindow(1, 23);
    s.SetAttribute(0x07);
    s.SetCursor(CurRow, CurCol);
    ShowStatusLines();
  } else {
    // Copies the screen only while it is shown: when already blank it would overwrite the kept
    // copy with an empty screen.
    if (ShowsLocally()) {
      hidden_screen_ = s;
      hidden_screen_.SetWindow(1, 23);
    }
    info_.LocalDisplay = 0;
    s.SetWindow(1, 25);
    s.SetAttribute(0x07);
    s.Clear(0x07);
  }
}

// Home toggles: a second press goes back to the status rows. HelpShown is set even when nothing is
// drawn, so the toggle stays in step.
void Door::ShowSysopHelp() {
  if (HelpShown == 1) {
    HelpShown = 0;
    if (ShowsLocally()) ShowStatusLines();
    return;
  }
  HelpShown = 1;
  if (!ShowsLocally()) return;
  platform::AnsiScreen& s = p_.screen;
  s.SetWindow(1, 25);
  BlankStatusRows(s);
  int col = PutNode(s, info_.NodeNumber);
  std::string help;
  if (IsPcboard(info_.DropFileKind)) {
    // Bytes 0x18-0x1B are the code page 437 arrows up, down, right and left, matching the keys
    // DispatchSysopKey handles.
    help = std::string("ALT-N = NEXT   ALT-X = DOS    ") + '\x18' + " = Time+   " + '\x19' +
           " = Time-   " + '\x1a' + " = Level+   " + '\x1b' + " = Level-";
  } else {
    help = std::string(" ") + '\x18' + " = Add Time     " + '\x19' + " = Subtract Time     " +
           '\x1a' + " = Add Level     " + '\x1b' + " = Subtract Level ";
  }
  Put(s, 24, col, help, kBlackOnWhite);
  Put(s, 25, 1, "  F3=Print[ ]  F4=Page[ ]  F5=Shell  F7=Alarm[ ]  F8=Dump  F9=Display  F10=Chat",
      kBlackOnWhite);
  auto yn = [](int flag) { return flag == -1 ? "Y" : "N"; };
  // Columns 12, 24 and 47 are the blanks inside the brackets of the row just written.
  Put(s, 25, 12, yn(info_.PrinterOn), kBlackOnWhite);
  Put(s, 25, 24, yn(info_.PageBell), kBlackOnWhite);
  Put(s, 25, 47, yn(info_.CallerAlarm), kBlackOnWhite);
  s.SetWindow(1, 23);
  s.SetAttribute(0x0F);
  s.SetCursor(CurRow, CurCol);
}

// Up lowers SysopTimeAdjust by 5, which TimeAccounting subtracts from the time left, so the caller
// gains five minutes: three presses give -15 and 15 more minutes. Left and Right change the
// security level by one with no bound.
void Door::DispatchSysopKey() {
  switch (KeyCode) {
    case keycode::kUp:
      SysopTimeAdjust -= 5;
      ShowStatusLines();
      break;
    case keycode::kDown:
      SysopTimeAdjust += 5;
      ShowStatusLines();
      break;
    case keycode::kLeft:
      info_.SecurityLevel -= 1;
      ShowStatusLines();
      break;
    case keycode::kRight:
      info_.SecurityLevel += 1;
      ShowStatusLines();
      break;
    case keycode::kHome:
      ShowSysopHelp();
      break;
    // HelpShown is cleared first so ShowSysopHelp redraws the help with the new flag instead of
    // toggling it off.
    case keycode::kF3:
      Toggle(info_.PrinterOn);
      HelpShown = 0;
      ShowSysopHelp();
      break;
    case keycode::kF4:
      Toggle(info_.PageBell);
      HelpShown = 0;
      ShowSysopHelp();
      break;
    case keycode::kF7:
      Toggle(info_.CallerAlarm);
      HelpShown = 0;
      ShowSysopHelp();
      break;
    case keycode::kF5:
      SysopShell();
      break;
    case keycode::kF8:
      // ExitDoor ends by throwing DoorExit, so control never falls into the F9 case.
      ExitDoor("Y");
    case keycode::kF9:
      SetLocalDisplay(info_.LocalDisplay == 0);
      break;
    case keycode::kF10:
      // Ignored during a chat, which would otherwise start another chat inside the running one.
      if (ChatActive == 0) SysopChat();
      break;
    case keycode::kAltX:
    case keycode::kAltN:
      // Pressing the same key again sets the flag back to a blank; other drop-file kinds ignore
      // both keys.
      if (IsPcboard(info_.DropFileKind)) {
        const std::string mark = KeyCode == keycode::kAltX ? "X" : "N";
        info_.SysopFlag = info_.SysopFlag == mark ? " " : mark;
        if (ShowsLocally()) ShowStatusLines();
      }
      break;
    default:
      break;
  }
}

}  // namespace hatchway
