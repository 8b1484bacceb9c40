#ifndef TESTING_TEST_DOOR_H_
#define TESTING_TEST_DOOR_H_

#include <functional>
#include <string>

#include "hatchway/door.h"
#include "platform/ansi_screen.h"
#include "testing/fakes.h"

namespace testing_support {

// How the caller's terminal is set up for a test door.
enum class CallerKind { kAnsiColor, kAnsiMono, kPlain, kLocal };

// A door on fake platform objects: a clock that moves only when the door waits, a scripted
// caller line, a scripted local keyboard and the local screen model. Construct, set the
// session fields a test cares about, run door operations, then look at line.sent() and screen.
struct TestDoor {
  explicit TestDoor(CallerKind kind = CallerKind::kAnsiColor,
                    platform::LocalTime start = FakeClock::DefaultStart());

  FakeClock clock;
  ScriptedCallerLine line{&clock};
  ScriptedKeyboard keys{&clock};
  platform::AnsiScreen screen;
  // What the sysop's shell does in a test (the door runs it on F5).
  std::function<void()> shell_action;
  hatchway::Door door;

  dropfiles::SessionInfo& info() { return door.info(); }
  // Runs `body`; returns true when it ended the door (DoorExit).
  template <typename F>
  bool EndsDoor(F&& body) {
    try {
      body();
    } catch (const hatchway::DoorExit&) {
      return true;
    }
    return false;
  }
};

}  // namespace testing_support

#endif  // TESTING_TEST_DOOR_H_
