// The sysop's shell and chat: both interrupt the caller's input, save the screen, and put
// everything back afterwards, input in progress included.
#include <cstdio>

#include "hatchway/door.h"

namespace hatchway {

namespace {

// The lines that open and close a chat.
constexpr TextStyle kChatNotice{.fg = 15, .new_line = true, .codes = true};

std::string HourMinute(const platform::LocalTime& t) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", t.hour, t.minute);
  return text;
}

}  // namespace

Door::InterruptedInput Door::SuspendInput() const {
  return InterruptedInput{ScrSave(), CurRow, CurCol, InputText};
}

void Door::ResumeInput(const InterruptedInput& saved) {
  RepaintScreen(saved.screen);
  CurRow = saved.row;
  CurCol = saved.col;
  ShowText("", {.fg = 15, .row = CurRow, .col = CurCol});
  InputText = saved.input;
}

void Door::SysopShell() {
  const InterruptedInput saved = SuspendInput();
  NewLines(1);
  ShowText("Sysop has exited to DOS ...", {.fg = 12, .new_line = true, .codes = true});
  NewLines(1);
  platform::AnsiScreen& s = p_.screen;
  s.SetWindow(1, 25);
  s.Clear(0x07);
  RefreshLocal();
  if (p_.shell) p_.shell();
  s.Clear(0x07);
  s.SetWindow(1, 23);
  LastActivity = DoorSeconds();  // time in the shell is not the caller's inactivity
  ClearScreen(0);
  NewLines(2);
  ShowText("I'm back. Thanks for waiting!",
           {.fg = 11, .new_line = true, .center = true, .codes = true});
  PressEnter();
  ResumeInput(saved);
}

void Door::SysopChat() {
  const int local_display = info_.LocalDisplay;
  SetLocalDisplay(true);  // the sysop chats on the caller's screen as it is
  const InterruptedInput saved = SuspendInput();

  ClearScreen(0);
  const platform::LocalTime start = p_.clock.Now();
  ShowText("Sysop CHAT active at " + HourMinute(start), kChatNotice);
  const int start_minute = DoorMinute();  // the chat's length is measured, not read off the clock
  ChatActive = 1;
  CurRow = 3;
  CurCol = 1;
  do {
    GetInput({.echo_fg = 10, .hot_key = true, .prompt_fg = 15, .echo = true});
    p_.screen.SetCursor(CurRow, CurCol);
  } while (InputText != EscChar);

  InputText.clear();
  NewLines(2);
  const platform::LocalTime end = p_.clock.Now();
  ShowText("Sysop CHAT ended at " + HourMinute(end), kChatNotice);
  SysopTimeAdjust -= DoorMinute() - start_minute;
  ShowStatusLines();
  ChatActive = 0;
  if (local_display != -1) {
    SetLocalDisplay(false);
    info_.LocalDisplay = local_display;
  }
  PressEnter();
  ResumeInput(saved);
}

}  // namespace hatchway
