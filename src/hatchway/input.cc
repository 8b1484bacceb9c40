// Merged input: keys from the caller's line and the local keyboard feed one input line, while
// the loop keeps watch over time, carrier and the sysop's keys.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "hatchway/door.h"

namespace hatchway {

namespace {
constexpr size_t kMaxFinishedLines = 20;

bool Printable(int c) { return c >= 32 && c <= 127; }
}  // namespace

void Door::EraseLocalChar(int& row, int& col) {
  platform::AnsiScreen& s = TextScreen();
  int r = s.Row();
  int c = s.Col();
  if (c > 1) {
    --c;
  } else if (r > 1) {
    --r;
    c = platform::AnsiScreen::kCols;
  }
  s.PutCell(r, c, ' ', s.Attribute());
  s.SetCursor(r, c);
  row = r;
  col = c;
}

void Door::GetInput(const InputOptions& options) {
  const int max_length = options.max_length;
  const int32_t timeout = options.timeout;
  // Echoed characters; SkipCodes is set before each, so typed markers show as they are.
  const TextStyle echo_style{.fg = options.echo_fg, .bg = options.echo_bg, .codes = true};
  InputText.clear();
  LastActivity = DoorSeconds();
  const int64_t started = LastActivity;
  // The status rows are redrawn when a multiple of 30 seconds has been reached since the
  // previous pass (a pass in that very second, as a door that polls every second sees it).
  int64_t previous_pass = started - 1;
  std::vector<std::string> finished;
  ShowText(options.prompt, {.fg = options.prompt_fg,
                            .bg = options.prompt_bg,
                            .row = options.row,
                            .col = options.col,
                            .codes = true});
  // Input starts where the prompt left the cursor; a line taken back by backspace returns there.
  const int start_col = CurCol;

  auto typed_length = [&] {
    size_t n = InputText.size();
    for (const std::string& line : finished) n += line.size();
    return n;
  };

  for (;;) {
    CheckTime(LastActivity);

    const int64_t now_seconds = DoorSeconds();
    const int64_t mark = now_seconds - now_seconds % 30;
    if (mark > previous_pass && mark != status_mark_) {
      ShowStatusLines();
      status_mark_ = mark;
    }
    previous_pass = now_seconds;

    EndIfCallerGone();

    int remote = -1;
    if (!IsLocal()) {
      remote = p_.line.ReadByte();
      if (UseFossil == 1 && remote == '*') remote = -1;
    }
    const std::string local = p_.keyboard.ReadKey();
    const int local_char = local.size() == 1 ? static_cast<unsigned char>(local[0]) : -1;

    bool done = false;
    if (local_char == 8 || remote == 8) {
      if (!InputText.empty()) {
        InputText.pop_back();
        EraseLocalChar(CurRow, CurCol);
        SendToCaller("\b \b");
      }
      if (InputText.empty() && !finished.empty()) {
        InputText = finished.back();
        finished.pop_back();
        --CurRow;
        const int length = static_cast<int>(InputText.size());
        CurCol = finished.empty() ? start_col + length : length + 1;
        ShowText("", {.fg = options.echo_fg, .bg = options.echo_bg, .row = CurRow, .col = CurCol});
      }
    } else if (local_char == 13 || remote == 13) {
      done = true;
    } else if (Printable(local_char) || Printable(remote)) {
      LastActivity = DoorSeconds();
      if (max_length > 0 && !options.hot_key && typed_length() >= static_cast<size_t>(max_length)) {
        ShowText("", {.fg = 15, .beep = true});
      } else {
        const char c = static_cast<char>(Printable(local_char) ? local_char : remote);
        InputText.push_back(c);
        if (options.echo) {
          SkipCodes = 1;
          ShowText(std::string(1, c), echo_style);
        }
        if (CurCol >= 80 && finished.size() < kMaxFinishedLines) {
          size_t blank = InputText.rfind(' ');
          if (blank != std::string::npos) {
            const int before_cut = static_cast<int>(InputText.size());
            std::string rest = InputText.substr(blank + 1);
            finished.push_back(InputText.substr(0, blank + 1));
            InputText = rest;
            CurCol = CurCol + static_cast<int>(blank + 1) - before_cut;
            ShowText(std::string(rest.size(), ' '),
                     {.fg = options.echo_fg, .bg = options.echo_bg, .new_line = true});
            SkipCodes = 1;
            ShowText(rest, echo_style);
          }
        }
        if (max_length > 0 && options.hot_key &&
            typed_length() >= static_cast<size_t>(max_length)) {
          done = true;
        }
      }
    }

    if (!done && !local.empty()) {
      LastActivity = DoorSeconds();
      DecodeKey(local);
      DispatchSysopKey();
      if (ChatActive == 1 && KeyCode == keycode::kEsc) {
        InputText = EscChar;
        return;
      }
    }

    if (done) {
      if (SuppressNewLine == 1) {
        SuppressNewLine = 0;
      } else {
        NewLines(1);
      }
      std::string whole;
      for (const std::string& line : finished) whole += line;
      InputText = whole + InputText;
      return;
    }

    const int64_t limit = std::abs(int64_t{timeout});
    if (timeout != 0 && DoorSeconds() - started > limit) {
      InputText = "-1";
      return;
    }

    if (remote < 0 && local.empty()) {
      // Nothing to do until a key arrives or the next moment something is due: the status
      // refresh (every minute boundary is one of its multiples of 30, and the time limit is
      // checked against what it computes), the inactivity limit or the input time-out. One
      // sleep, not a pass every second.
      const int64_t now = DoorSeconds();
      int64_t due = (now / 30 + 1) * 30;
      due = std::min(due, LastActivity + InactivitySeconds + 1);
      if (timeout != 0) due = std::min(due, started + limit + 1);
      const int64_t watch = WatchIntervalMillis();
      int64_t due_millis = due * 1000;
      if (watch > 0) due_millis = std::min(due_millis, DoorMillis() + watch);
      IdleUntil(due_millis);
    }
  }
}

void Door::PressEnter() {
  if (SkipPauses) {
    InputText.clear();
    return;
  }
  if (CurRow == 23) NewLines(1);
  int saved_row = CurRow, saved_col = CurCol;
  if (IsAnsi()) {
    ClrEol(23, 1, 0);
    ShowText(" Press (%}ENTER}) to Continue ",
             {.fg = 12, .row = 23, .col = 1, .center = true, .codes = true});
  } else {
    if (CurRow < 23) NewLines(1);
    ShowText(std::string(27, ' ') + " Press (ENTER) to Continue ", {.fg = 15, .codes = true});
  }
  SuppressNewLine = 1;
  GetInput({.max_length = 80, .timeout = PauseLimitSeconds, .echo_fg = 15, .prompt_fg = 15});
  if (PauseLimitSeconds > 0 && InputText == "-1") {
    InputText.clear();
    SuppressNewLine = 0;
    SkipPauses = true;
  }
  if (IsAnsi()) {
    ClrEol(23, 1, 0);
    CurRow = saved_row;
    CurCol = saved_col;
  }
}

void Door::PressEnterOrExit() {
  if (SkipPauses) {
    InputText.clear();
    return;
  }
  if (CurRow == 23) {
    NewLines(1);
  } else if (IsAnsi()) {
    ClrEol(23, 1, 0);
  }
  int saved_row = CurRow, saved_col = CurCol;
  if (IsAnsi()) {
    ShowText(" Press (%}ENTER}) to Continue or (%}E}) to Exit ",
             {.fg = 12, .row = 23, .col = 1, .center = true, .codes = true});
  } else {
    if (CurRow < 23) NewLines(1);
    ShowText(std::string(20, ' ') + "Press (ENTER) to Continue or (E) to Exit",
             {.fg = 15, .new_line = true, .codes = true});
  }
  SuppressNewLine = 1;
  GetInput({.max_length = 1,
            .timeout = PauseLimitSeconds,
            .echo_fg = 15,
            .hot_key = true,
            .prompt_fg = 15});
  if (PauseLimitSeconds > 0 && InputText == "-1") {
    InputText = "E";
    SuppressNewLine = 0;
    SkipPauses = true;
  }
  if (IsAnsi()) {
    ClrEol(23, 1, 0);
    CurRow = saved_row;
    CurCol = saved_col;
  }
}

void Door::DetectAnsi() {
  if (IsLocal()) {
    info_.AnsiTerminal = -1;
    return;
  }
  // Each try waits up to 2 seconds for the cursor-position report, and ends as soon as it is in.
  constexpr int64_t kTryMillis = 2000;
  constexpr int64_t kRestOfReplyMillis = 500;
  constexpr int kBytesPerPass = 4096;
  for (int attempt = 0; attempt < 2; ++attempt) {
    p_.line.FlushInput();
    SendToCaller(EscChar + "[6n");
    const int64_t end = p_.clock.MonotonicMillis() + kTryMillis;
    bool answered = false;
    for (int64_t now = p_.clock.MonotonicMillis(); !answered; now = p_.clock.MonotonicMillis()) {
      // Bounded, so that a line that never stops sending still lets the clock run out.
      for (int n = 0; n < kBytesPerPass && !answered && p_.line.DataWaiting(); ++n) {
        answered = p_.line.ReadByte() == '[';
      }
      if (answered || now >= end || p_.line.CarrierLost()) break;
      const int fds[1] = {p_.line.WaitFd()};
      p_.clock.Wait(end - now, fds);
    }
    if (!answered) continue;
    // The rest of the report (row ; column R) is taken too, so that none of it reads as keys.
    const int64_t rest_end = p_.clock.MonotonicMillis() + kRestOfReplyMillis;
    for (int64_t now = p_.clock.MonotonicMillis(); now < rest_end;
         now = p_.clock.MonotonicMillis()) {
      int byte = -1;
      for (int n = 0; n < kBytesPerPass && byte != 'R' && p_.line.DataWaiting(); ++n) {
        byte = p_.line.ReadByte();
      }
      if (byte == 'R' || p_.line.CarrierLost()) break;
      const int fds[1] = {p_.line.WaitFd()};
      p_.clock.Wait(rest_end - now, fds);
    }
    info_.AnsiTerminal = -1;
    p_.line.FlushInput();
    return;
  }
}

}  // namespace hatchway
