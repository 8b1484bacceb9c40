/*
 * Wires a door to the fake clock, caller line, keyboard and screen, and fills its session with a
 * fixed caller whose terminal flags follow the caller kind.
 */
#include "testing/test_door.h"

namespace testing_support {

TestDoor::TestDoor(CallerKind kind, platform::LocalTime start)
    : clock(start), door(hatchway::DoorPlatform{clock, line, keys, screen, nullptr, [this] {
        // The lambda checks shell_action only when the door calls it, so a test may set
        // shell_action after construction.
        if (shell_action) shell_action();
      }}) {
  dropfiles::SessionInfo& s = door.info();
  s.CallerName = "JOHN DOE";
  s.FirstName = "JOHN";
  s.BbsName = "Test BBS";
  s.TimeLeftMinutes = 60;
  s.NodeNumber = 1;
  s.ComPort = 1;
  s.ConnectBaud = "19200";
  s.LocalDisplay = -1;
  s.LocalMode = kind == CallerKind::kLocal ? 1 : 0;
  s.AnsiTerminal = kind == CallerKind::kPlain ? 0 : -1;
  s.AnsiColor = kind == CallerKind::kAnsiColor || kind == CallerKind::kLocal ? -1 : 0;
  if (kind == CallerKind::kLocal) s.ConnectBaud = "LOCAL";
  platform::LocalTime now = clock.Now();
  // Minutes since midnight: a 20:15 start gives 1215.
  s.LogonMinute = now.hour * 60 + now.minute;
  s.DoorStartMinute = s.LogonMinute;
  door.LastActivity = door.DoorSeconds();
  door.info().DoorName = "KLUNE";
  door.TimeAccounting();
}

}  // namespace testing_support
