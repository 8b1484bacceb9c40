#include "platform/local_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <deque>
#include <mutex>

#include "platform/cp437.h"
#include "platform/fd_io.h"

namespace platform {
namespace {

constexpr char kEsc = '\x1b';
// An ESC with nothing after it may still be the start of a key sequence whose rest is on its
// way; this long we wait for the rest before taking it as the Esc key.
constexpr int kEscapeWaitMs = 50;
// A CSI sequence longer than this without its final byte is garbage, dropped whole.
constexpr size_t kMaxCsiLength = 24;

std::string Extended(uint8_t scan) { return std::string(1, '\0') + static_cast<char>(scan); }

// The key of a cursor or editing key letter (CSI/SS3 final byte), "" when none.
std::string LetterKey(char c) {
  switch (c) {
    case 'A': return keys::kUp;
    case 'B': return keys::kDown;
    case 'C': return keys::kRight;
    case 'D': return keys::kLeft;
    case 'H': return keys::kHome;
    case 'F': return Extended(0x4F);  // End
    default: return "";
  }
}

// The key of ESC [ n ~ (VT220, xterm, PuTTY, linux console), "" when none.
std::string TildeKey(int n) {
  switch (n) {
    case 1: case 7: return keys::kHome;
    case 2: return Extended(0x52);  // Insert
    case 3: return Extended(0x53);  // Delete
    case 4: case 8: return Extended(0x4F);  // End
    case 5: return Extended(0x49);  // Page Up
    case 6: return Extended(0x51);  // Page Down
    default: break;
  }
  if (n >= 11 && n <= 15) return keys::F(n - 10);  // F1-F5
  if (n >= 17 && n <= 21) return keys::F(n - 11);  // F6-F10
  return "";
}

// Length of the UTF-8 sequence that starts with `lead`, 0 when it cannot start one.
size_t Utf8Length(uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Decodes the key at the front of `in`: returns the bytes it takes (0 when the sequence is
// not complete yet) and sets `key` ("" for bytes that make no key).
size_t DecodeOne(std::string_view in, std::string& key) {
  key.clear();
  const auto b = static_cast<uint8_t>(in[0]);
  if (b != kEsc) {
    if (b == 127 || b == 8) {
      key = "\b";
    } else if (b == '\r' || b == '\n') {
      key = "\r";
      if (b == '\r' && in.size() > 1 && in[1] == '\n') return 2;  // one Enter
    } else if (b < 0x80) {
      key = std::string(1, static_cast<char>(b));
    } else {
      // UTF-8 from the terminal: the CP437 character it names, if there is one.
      const size_t n = Utf8Length(b);
      if (n == 0) return 1;
      char32_t cp = b & (0x7F >> n);
      for (size_t i = 1; i < n; ++i) {
        if (i == in.size()) return 0;
        const auto c = static_cast<uint8_t>(in[i]);
        if ((c & 0xC0) != 0x80) return i;  // broken: drop the bytes before this one
        cp = (cp << 6) | (c & 0x3F);
      }
      const int code = UnicodeToCp437(cp);
      if (code >= 0x80) key = std::string(1, static_cast<char>(code));
      return n;
    }
    return 1;
  }
  if (in.size() < 2) return 0;
  const char second = in[1];
  if (second == 'x' || second == 'X') {
    key = keys::kAltX;
    return 2;
  }
  if (second == 'n' || second == 'N') {
    key = keys::kAltN;
    return 2;
  }
  if (second == 'O') {  // SS3: xterm's F1-F4 and application-mode cursor keys
    if (in.size() < 3) return 0;
    const char c = in[2];
    if (c >= 'P' && c <= 'S') {
      key = keys::F(c - 'P' + 1);
    } else {
      key = LetterKey(c);
    }
    return 3;
  }
  if (second != '[') {
    key = "\x1b";  // Esc, and the byte after it is a key of its own
    return 1;
  }
  if (in.size() < 3) return 0;
  if (in[2] == '[') {  // linux console F1-F5: ESC [ [ A .. ESC [ [ E
    if (in.size() < 4) return 0;
    if (in[3] >= 'A' && in[3] <= 'E') key = keys::F(in[3] - 'A' + 1);
    return 4;
  }
  size_t i = 2;
  while (i < in.size() && in[i] >= 0x20 && in[i] <= 0x3F) {
    if (i >= kMaxCsiLength) return i;
    ++i;
  }
  if (i == in.size()) return 0;
  const char final_byte = in[i];
  if (final_byte < 0x40 || final_byte > 0x7E) return i;  // broken: the byte is read anew
  const std::string_view params = in.substr(2, i - 2);
  int first = 0;
  for (char c : params) {
    if (c < '0' || c > '9') break;
    first = first * 10 + (c - '0');
  }
  if (final_byte == '~') {
    key = TildeKey(first);
  } else if (params.empty() || first == 1) {  // "1;5A" is a cursor key with a modifier
    key = LetterKey(final_byte);
  }
  return i + 1;
}

}  // namespace

std::vector<std::string> DecodeTerminalKeys(std::string& pending, bool flush) {
  std::vector<std::string> keys;
  std::string key;
  size_t pos = 0;
  while (pos < pending.size()) {
    std::string_view rest(pending.data() + pos, pending.size() - pos);
    size_t used = DecodeOne(rest, key);
    if (used == 0) {
      if (!flush) break;
      // Nothing more is coming: an ESC stands for itself, a cut-off character is dropped.
      if (rest[0] == kEsc) {
        key = "\x1b";
        used = 1;
      } else {
        key.clear();
        used = rest.size();
      }
    }
    if (!key.empty()) keys.push_back(key);
    pos += used;
  }
  pending.erase(0, pos);
  return keys;
}

int LocalLayout::TerminalRow(int row) const {
  if (row >= first_row && row < first_row + area_rows && row <= 23) return row - first_row + 1;
  if (row >= 24 && row < 24 + status_rows) return area_rows + (row - 23);
  if (rows >= 25 && row >= 1 && row <= 25) return row;  // full size: rows where they are
  return 0;
}

int LocalLayout::ScreenRow(int terminal_row) const {
  if (terminal_row < 1) return 0;
  if (terminal_row <= area_rows) return first_row + terminal_row - 1;
  if (terminal_row <= area_rows + status_rows) return 23 + (terminal_row - area_rows);
  return 0;
}

LocalLayout ArrangeLocalScreen(int rows, int cols, int cursor_row, int previous_first_row) {
  LocalLayout l;
  if (rows <= 0 || cols <= 0) {
    rows = AnsiScreen::kRows;
    cols = AnsiScreen::kCols;
  }
  l.rows = std::min(rows, 1000);
  l.cols = std::min(cols, 1000);
  if (l.rows >= AnsiScreen::kRows) return l;  // first_row 1, 23 caller rows, both status rows
  // 24 rows, the usual size of a terminal window: every page the caller sees is whole, under
  // it status row 24 (who is on and the time left); row 25's key help stays a Home away.
  if (l.rows == AnsiScreen::kRows - 1) {
    l.status_rows = 1;
    return l;
  }
  l.status_rows = std::min(l.rows, 2);
  l.area_rows = l.rows - l.status_rows;
  if (l.area_rows == 0) {
    l.first_row = 1;
    return l;
  }
  const int last_first = 23 - l.area_rows + 1;
  int first = std::clamp(previous_first_row, 1, last_first);
  if (cursor_row >= 1 && cursor_row <= 23) {
    if (cursor_row < first) first = cursor_row;
    if (cursor_row > first + l.area_rows - 1) first = cursor_row - l.area_rows + 1;
  }
  l.first_row = std::clamp(first, 1, last_first);
  return l;
}

namespace {

// SIGWINCH comes to the process, not to one terminal: the handler writes a byte into this
// pipe, which wakes a sleeping door (WakeFd) and tells Refresh to look at the size again.
int resize_pipe[2] = {-1, -1};
std::once_flag resize_once;

void OnResize(int) {
  const int saved = errno;
  const char b = 0;
  ssize_t n = write(resize_pipe[1], &b, 1);  // a full pipe already says "resized"
  (void)n;
  errno = saved;
}

void InstallResizeSignal() {
  std::call_once(resize_once, [] {
    if (pipe2(resize_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction sa {};
    sa.sa_handler = OnResize;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &sa, nullptr);
  });
}

// True when the terminal was resized since the last call; empties the pipe.
bool TakeResize() {
  if (resize_pipe[0] < 0) return false;
  bool resized = false;
  char buf[64];
  while (read(resize_pipe[0], buf, sizeof buf) > 0) resized = true;
  return resized;
}

}  // namespace

struct LocalTerminal::State {
  bool has_termios = false;
  termios saved{};
  bool suspended = false;
  std::string pending;
  std::deque<std::string> keys;
  // What the terminal shows now, valid once `drawn`.
  bool drawn = false;
  AnsiScreen::Cells shown{};
  int cursor_row = 0;
  int cursor_col = 0;
  uint64_t generation = 0;
  bool closed = false;  // end of file or hang-up on the input side
  int size_rows = 0;    // the terminal's size as last read (0: not known)
  int size_cols = 0;
  LocalLayout layout;
  bool cursor_hidden = false;
};

namespace {

// The sysop's terminal: a terminal that takes nothing for a second is given up on (the local
// screen is only a mirror of the caller's), and the screen is put back even after a hang-up.
void WriteToTerminal(int fd, std::string_view bytes) {
  WriteOptions options;
  options.stall_millis = 1000;
  WriteAll(fd, bytes, options);
}

void MakeRaw(int fd, const termios& saved) {
  termios raw = saved;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &raw);
}

std::string MoveTo(int row, int col) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

// The SGR sequence for a PC attribute: bright as bold, as BBS terminals show it.
std::string Sgr(uint8_t attr) {
  static constexpr char kPcToAnsi[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};
  std::string s = "\x1b[0;";
  if (attr & 0x08) s += "1;";
  if (attr & 0x80) s += "5;";
  s += '3';
  s += kPcToAnsi[attr & 7];
  s += ";4";
  s += kPcToAnsi[(attr >> 4) & 7];
  s += 'm';
  return s;
}

}  // namespace

LocalTerminal::LocalTerminal(int in_fd, int out_fd, const AnsiScreen& screen)
    : in_fd_(in_fd), out_fd_(out_fd), screen_(screen), state_(std::make_unique<State>()) {
  if (isatty(in_fd_) && tcgetattr(in_fd_, &state_->saved) == 0) {
    state_->has_termios = true;
    MakeRaw(in_fd_, state_->saved);
  }
  WriteToTerminal(out_fd_, "\x1b[?1049h");  // the alternate screen keeps the sysop's shell screen
  if (isatty(out_fd_)) InstallResizeSignal();
  ReadSize();
}

void LocalTerminal::ReadSize() {
  winsize ws{};
  if (ioctl(out_fd_, TIOCGWINSZ, &ws) == 0 || ioctl(in_fd_, TIOCGWINSZ, &ws) == 0) {
    state_->size_rows = ws.ws_row;
    state_->size_cols = ws.ws_col;
  }
}

LocalTerminal::~LocalTerminal() {
  if (!state_->suspended) WriteToTerminal(out_fd_, "\x1b[0m\x1b[?25h\x1b[?1049l");
  if (state_->has_termios) tcsetattr(in_fd_, TCSANOW, &state_->saved);
}

std::string LocalTerminal::ReadKey() {
  State& st = *state_;
  auto read_available = [&](int timeout_ms) {
    bool got = false;
    for (;;) {
      pollfd p{in_fd_, POLLIN, 0};
      int r = poll(&p, 1, got ? 0 : timeout_ms);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return got;
      if (!(p.revents & POLLIN)) {
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) st.closed = true;
        return got;
      }
      char buf[256];
      ssize_t n = read(in_fd_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) st.closed = true;
      if (n <= 0) return got;
      st.pending.append(buf, static_cast<size_t>(n));
      got = true;
    }
  };
  if (st.keys.empty() && !st.suspended && !st.closed) {
    read_available(0);
    for (std::string& k : DecodeTerminalKeys(st.pending, false)) st.keys.push_back(k);
    if (st.keys.empty() && !st.pending.empty()) {
      read_available(kEscapeWaitMs);
      for (std::string& k : DecodeTerminalKeys(st.pending, true)) st.keys.push_back(k);
    }
  }
  if (st.keys.empty()) return "";
  std::string key = std::move(st.keys.front());
  st.keys.pop_front();
  return key;
}

int LocalTerminal::WaitFd() const { return state_->closed ? -1 : in_fd_; }

bool LocalTerminal::Closed() const { return state_->closed; }

int LocalTerminal::WakeFd() const { return resize_pipe[0]; }

void LocalTerminal::Invalidate() { state_->drawn = false; }

const LocalLayout& LocalTerminal::layout() const { return state_->layout; }

void LocalTerminal::Refresh() {
  State& st = *state_;
  if (st.suspended) return;
  if (TakeResize()) {
    ReadSize();
    st.drawn = false;  // a resized terminal keeps nothing in place: everything anew
  }
  const LocalLayout layout =
      ArrangeLocalScreen(st.size_rows, st.size_cols, screen_.Row(), st.layout.first_row);
  if (!(layout == st.layout)) st.drawn = false;
  if (st.drawn && st.generation == screen_.Generation()) return;
  std::string out;
  if (!st.drawn) out = "\x1b[0m\x1b[H\x1b[2J";
  st.layout = layout;
  const int cols = std::min(layout.cols, AnsiScreen::kCols);
  int attr = -1;     // what the terminal draws with: unknown at first
  int at_row = -1;   // where the terminal's cursor is: unknown at first
  int at_col = -1;
  const AnsiScreen::Cells& cells = screen_.cells();
  for (int t = 1; t <= std::min(layout.rows, AnsiScreen::kRows); ++t) {
    const int row = layout.ScreenRow(t);
    if (row == 0) continue;
    for (int col = 1; col <= cols; ++col) {
      const size_t i = static_cast<size_t>((row - 1) * AnsiScreen::kCols + (col - 1));
      const AnsiScreen::Cell& cell = cells[i];
      if (st.drawn && st.shown[i] == cell) continue;
      if (t != at_row || col != at_col) out += MoveTo(t, col);
      if (cell.attr != attr) {
        out += Sgr(cell.attr);
        attr = cell.attr;
      }
      out += Cp437ToUtf8(cell.ch);
      st.shown[i] = cell;
      at_row = t;
      at_col = col + 1;
      if (col == cols) at_row = -1;  // terminals differ at the right edge
    }
  }
  // The cursor where the screen has it; hidden while its row is not on the terminal.
  const int cursor_t = layout.TerminalRow(screen_.Row());
  const int cursor_c = std::min(screen_.Col(), cols);
  if (cursor_t == 0) {
    if (!st.cursor_hidden) out += "\x1b[?25l";
    st.cursor_hidden = true;
  } else {
    if (st.cursor_hidden) out += "\x1b[?25h";
    st.cursor_hidden = false;
    if (!out.empty() || cursor_t != st.cursor_row || cursor_c != st.cursor_col) {
      out += MoveTo(cursor_t, cursor_c);
    }
  }
  st.drawn = true;
  st.cursor_row = cursor_t;
  st.cursor_col = cursor_c;
  st.generation = screen_.Generation();
  WriteToTerminal(out_fd_, out);
}

void LocalTerminal::Suspend() {
  State& st = *state_;
  if (st.suspended) return;
  WriteToTerminal(out_fd_, "\x1b[0m\x1b[H\x1b[2J\x1b[?25h");
  if (st.has_termios) tcsetattr(in_fd_, TCSANOW, &st.saved);
  st.suspended = true;
}

void LocalTerminal::Resume() {
  State& st = *state_;
  if (!st.suspended) return;
  if (st.has_termios) MakeRaw(in_fd_, st.saved);
  st.suspended = false;
  st.drawn = false;
  st.pending.clear();
  Refresh();
}

}  // namespace platform
