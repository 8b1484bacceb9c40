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
  platform::AnsiScreen& s = p_.screen;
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

void Door::GetInput(int max_length, int32_t timeout, int echo_fg, int echo_bg, int hot_key,
                    std::string_view prompt, int prompt_fg, int prompt_bg, int row, int col,
                    int echo) {
  InputText.clear();
  LastActivity = GetDaySeconds();
  const int32_t started = LastActivity;
  std::vector<std::string> finished;
  ShowText(prompt, prompt_fg, prompt_bg, 0, 0, row, col, 0, 0, 0, 1);
  // Input starts where the prompt left the cursor; a line taken back by backspace returns there.
  const int start_col = CurCol;

  auto typed_length = [&] {
    size_t n = InputText.size();
    for (const std::string& line : finished) n += line.size();
    return n;
  };

  for (;;) {
    CheckTime(LastActivity);

    const int32_t now_seconds = GetDaySeconds();
    if (now_seconds % 30 == 0) {
      if (status_mark_ != now_seconds) {
        ShowStatusLines();
        status_mark_ = now_seconds;
      }
    } else {
      status_mark_ = -1;
    }

    if (!IsLocal() && p_.line.CarrierLost()) HandleCarrierLoss();
    // A local test has nobody left once its terminal is gone (closed, or SIGHUP/SIGTERM).
    if (IsLocal() && (p_.keyboard.Closed() || platform::HangupSignalled())) HandleCarrierLoss();

    int remote = -1;
    if (!IsLocal()) {
      remote = p_.line.ReadByte();
      if (UseFossil == 1 && remote == '*') remote = -1;
    }
    const std::string local = p_.keyboard.ReadKey();
    const int local_char =
        local.size() == 1 ? static_cast<unsigned char>(local[0]) : -1;

    bool done = false;
    if (local_char == 8 || remote == 8) {
      if (!InputText.empty()) {
        InputText.pop_back();
        if (ShowsLocally()) {
          EraseLocalChar(CurRow, CurCol);
        } else if (CurCol > 1) {
          --CurCol;  // keep the caller's cursor in step even with the local display off
        } else if (CurRow > 1) {
          --CurRow;
          CurCol = 80;
        }
        SendToCaller("\b \b");
      }
      if (InputText.empty() && !finished.empty()) {
        InputText = finished.back();
        finished.pop_back();
        --CurRow;
        const int length = static_cast<int>(InputText.size());
        CurCol = finished.empty() ? start_col + length : length + 1;
        ShowText("", echo_fg, echo_bg, 0, 0, CurRow, CurCol, 0, 0, 0, 0);
      }
    } else if (local_char == 13 || remote == 13) {
      done = true;
    } else if (Printable(local_char) || Printable(remote)) {
      LastActivity = GetDaySeconds();
      if (max_length > 0 && hot_key == 0 && typed_length() >= static_cast<size_t>(max_length)) {
        ShowText("", 15, 0, 0, 1, 0, 0, 0, 0, 0, 0);
      } else {
        const char c = static_cast<char>(Printable(local_char) ? local_char : remote);
        InputText.push_back(c);
        if (echo == 1) {
          SkipCodes = 1;
          ShowText(std::string(1, c), echo_fg, echo_bg, 0, 0, 0, 0, 0, 0, 0, 1);
        }
        if (CurCol >= 80 && finished.size() < kMaxFinishedLines) {
          size_t blank = InputText.rfind(' ');
          if (blank != std::string::npos) {
            const int before_cut = static_cast<int>(InputText.size());
            std::string rest = InputText.substr(blank + 1);
            finished.push_back(InputText.substr(0, blank + 1));
            InputText = rest;
            CurCol = CurCol + static_cast<int>(blank + 1) - before_cut;
            ShowText(std::string(rest.size(), ' '), echo_fg, echo_bg, 0, 0, 0, 0, 1, 0, 0, 0);
            SkipCodes = 1;
            ShowText(rest, echo_fg, echo_bg, 0, 0, 0, 0, 0, 0, 0, 1);
          }
        }
        if (max_length > 0 && hot_key == 1 &&
            typed_length() >= static_cast<size_t>(max_length)) {
          done = true;
        }
      }
    }

    if (!done && !local.empty()) {
      LastActivity = GetDaySeconds();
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

    int32_t elapsed = GetDaySeconds() - started;
    if (elapsed < 0) elapsed += 86400;  // the input began before midnight
    if (timeout != 0 && elapsed > std::abs(int64_t{timeout})) {
      InputText = "-1";
      return;
    }

    if (remote < 0 && local.empty()) IdleUntilInputOrNextSecond();
  }
}

void Door::PressEnter() {
  if (CurRow == 23) NewLines(1);
  int saved_row = CurRow, saved_col = CurCol;
  if (IsAnsi()) {
    ClrEol(23, 1, 0);
    ShowText(" Press (%}ENTER}) to Continue ", 12, 0, 0, 0, 23, 1, 0, 1, 0, 1);
  } else {
    if (CurRow < 23) NewLines(1);
    ShowText(std::string(27, ' ') + " Press (ENTER) to Continue ", 15, 0, 0, 0, 0, 0, 0, 0, 0, 1);
  }
  SuppressNewLine = 1;
  GetInput(80, 0, 15, 0, 0, "", 15, 0, 0, 0, 0);
  if (IsAnsi()) {
    ClrEol(23, 1, 0);
    CurRow = saved_row;
    CurCol = saved_col;
  }
}

void Door::PressEnterOrExit() {
  if (CurRow == 23) {
    NewLines(1);
  } else if (IsAnsi()) {
    ClrEol(23, 1, 0);
  }
  int saved_row = CurRow, saved_col = CurCol;
  if (IsAnsi()) {
    ShowText(" Press (%}ENTER}) to Continue or (%}E}) to Exit ", 12, 0, 0, 0, 23, 1, 0, 1, 0,
             1);
  } else {
    if (CurRow < 23) NewLines(1);
    ShowText(std::string(20, ' ') + "Press (ENTER) to Continue or (E) to Exit", 15, 0, 0, 0, 0,
             0, 1, 0, 0, 1);
  }
  SuppressNewLine = 1;
  GetInput(1, 0, 15, 0, 1, "", 15, 0, 0, 0, 0);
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
  for (int attempt = 0; attempt < 2; ++attempt) {
    p_.line.FlushInput();
    SendToCaller(EscChar + "[6n");
    WaitSeconds(2);
    // The answer comes within the first bytes; a line that never stops sending is not read
    // for ever.
    for (int looked = 0; looked < 4096 && p_.line.DataWaiting(); ++looked) {
      if (p_.line.ReadByte() == '[') {
        info_.AnsiTerminal = -1;
        p_.line.FlushInput();
        return;
      }
    }
  }
}

}  // namespace hatchway
