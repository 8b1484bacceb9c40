#ifndef HATCHWAY_DOOR_H_
#define HATCHWAY_DOOR_H_

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "dropfiles/session_info.h"
#include "platform/ansi_screen.h"
#include "platform/caller_line.h"
#include "platform/clock.h"
#include "platform/file_lock.h"
#include "platform/keyboard.h"

namespace hatchway {

// What a caller reads when the door must end on a failure the sysop has to put right.
inline constexpr std::string_view kCallerErrorLine =
    "Sorry, the game cannot go on. The sysop has been told.";

// Thrown by ExitDoor and HandleError once their work is done: the door's life is over and
// main returns 0. Nothing else catches it.
class DoorExit : public std::exception {
 public:
  const char* what() const noexcept override { return "door exit"; }
};

// What the door runs on. The door keeps references; the owner keeps the objects alive.
struct DoorPlatform {
  platform::Clock& clock;
  platform::CallerLine& line;
  platform::Keyboard& keyboard;
  platform::AnsiScreen& screen;
  // Called whenever the door is about to sleep or end, so a real local terminal can draw the
  // screen model. Empty for tests and headless doors.
  std::function<void()> refresh = nullptr;
  // Runs the sysop's command interpreter interactively on the local terminal and returns when
  // the sysop leaves it. Empty when the door has no local terminal of its own.
  std::function<void()> shell = nullptr;
};

// Key codes: the character code for one-character keys, scan code x 256 for extended keys.
namespace keycode {
constexpr int kBackspace = 8;
constexpr int kEnter = 13;
constexpr int kEsc = 27;
constexpr int kF1 = 0x3B00, kF2 = 0x3C00, kF3 = 0x3D00, kF4 = 0x3E00, kF5 = 0x3F00, kF6 = 0x4000,
              kF7 = 0x4100, kF8 = 0x4200, kF9 = 0x4300, kF10 = 0x4400;
constexpr int kHome = 0x4700, kUp = 0x4800, kLeft = 0x4B00, kRight = 0x4D00, kDown = 0x5000;
constexpr int kAltX = 0x2D00, kAltN = 0x3100;
}  // namespace keycode

// One saved local screen: 2000 cells, character in the low byte, attribute in the high byte.
using SavedScreen = std::array<uint16_t, 2000>;

// Letter case a text is shown in.
enum class LetterCase { kAsIs, kUpper, kLower };

// How ShowText prints a text. Every member left out means "not set": colour 0 on 0, the text
// where the cursor is (a row or column of 0 keeps CurRow or CurCol), no line end, no colour
// markup. Filled with designated initializers, so a call reads what it does:
//   door.ShowText("Want Instructions?", {.fg = 14, .row = 20, .col = 10});
struct TextStyle {
  int fg = 0;
  int bg = 0;
  bool blink = false;
  bool beep = false;      // a BEL after the text, for the caller only
  int row = 0;            // 1-23; 0: CurRow
  int col = 0;            // 1-80; 0: CurCol
  bool new_line = false;  // a line end after the text
  bool center = false;    // centred on the row (a text of up to 80 characters)
  LetterCase letter_case = LetterCase::kAsIs;
  bool codes = false;  // colour markup is expanded (see color_codes.h)
};

// A text at a fixed place of the screen, in fg on bg, colour markup shown as it is. A screen
// drawn from a table of these reads like the screen itself.
struct PlacedText {
  int row;
  int col;
  int fg;
  int bg;
  std::string_view text;
};

// What GetInput reads and how it shows it. Members left out are "not set": no length limit,
// no time-out, no echo, an empty prompt at the cursor.
struct InputOptions {
  int max_length = 0;   // 0: no limit
  int32_t timeout = 0;  // seconds (its absolute value); 0: none
  int echo_fg = 0;
  int echo_bg = 0;
  // On: the input ends by itself once max_length characters are in. Off: keys past the
  // limit are refused with a beep.
  bool hot_key = false;
  std::string_view prompt = {};
  int prompt_fg = 0;
  int prompt_bg = 0;
  int row = 0;  // where the prompt goes; 0: CurRow / CurCol
  int col = 0;
  bool echo = false;  // typed characters are shown on both sides
};

// A rectangle of the 80 x 25 screen: 1-based rows and columns of its corners, frame included.
struct ScreenArea {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
};

// How BoxIt frames an area: the line set, colours, an optional fill, shadow and title.
struct BoxStyle {
  int lines = 0;  // 1 single, 2 double, 3 double sides, 4 double top; anything else: blanks
  int fg = 0;
  int bg = 0;
  int fill_fg = 0;  // the inside is filled when fill_fg or fill_bg is nonzero
  int fill_bg = 0;
  int fill_char = 0;
  int shadow_bg = -1;           // 0-7: a drop shadow on that background; anything else: none
  std::string_view title = {};  // dropped when longer than the inside width - 4
  int title_fg = 0;
  int title_bg = 0;
};

// Where and how DrawBigText puts its block letters on the local screen.
struct BigTextStyle {
  int row = 0;  // the top left of the first letter
  int col = 0;
  uint8_t attribute = 0;
  std::string_view fill = {};  // its first character draws the letters; empty: a full block
};

// The door: the caller's session record, the framework's shared variables and the operations
// every part of the program uses to talk to the caller. Output is mirrored on the local screen
// model; input merges the caller's line and the local keyboard.
class Door {
 public:
  explicit Door(DoorPlatform platform);
  ~Door();
  Door(const Door&) = delete;
  Door& operator=(const Door&) = delete;

  // ---- shared state -------------------------------------------------------------------------
  dropfiles::SessionInfo& info() { return info_; }
  const dropfiles::SessionInfo& info() const { return info_; }

  int CurRow = 1;            // 1-23
  int CurCol = 1;            // 1-80
  std::string InputText;     // result of the last GetInput; "-1" after a time-out
  int SkipCodes = 0;         // 1: the next ShowText leaves colour markup alone
  int SuppressNewLine = 0;   // 1: the next GetInput ends without a line end
  int64_t LastActivity = 0;  // DoorSeconds() of the last keystroke
  int KeyCode = 0;           // the last key through DecodeKey
  int SysopTimeAdjust = 0;   // minutes taken away by the sysop (negative: given)
  int InactivitySeconds = 300;
  int ChatActive = 0;  // 1 while the sysop chats with the caller
  int UseFossil = 0;   // 1: "/FD" on the command line
  int PortIrq = 0;
  const std::string CrLf = "\r\n";
  const std::string EscChar = "\x1b";
  std::string DoorVersion;
  std::string CommandLine;   // upper-cased, as the door was started
  bool LocalTest = false;    // the word LOCAL on the command line: a sysop's test
  int PendingErrorCode = 0;  // an error still set when ExitDoor runs is logged
  int PendingErrorLine = 0;
  // Set once the caller has timed out or has no time left: the pages still shown on the way
  // out go by without waiting for a key (PressEnter and PressEnterOrExit return at once, as if
  // Enter was pressed), so a caller who is gone does not hold the node for another time-out.
  bool SkipPauses = false;
  // Above 0: the longest a pause (PressEnter, PressEnterOrExit) waits for a key, in seconds.
  // Set for the pages shown after the caller chose to leave: a caller whose hang-up the BBS
  // never signals would otherwise hold the node until the inactivity limit. A pause that runs
  // out ends as if Enter (E in PressEnterOrExit, leaving the page) was pressed, and the pauses
  // after it go by as with SkipPauses.
  int PauseLimitSeconds = 0;

  // ---- output (mirrored) --------------------------------------------------------------------
  // Prints `text` on both sides. This form changes the caller's string to the letter case
  // asked for.
  void ShowText(std::string& text, const TextStyle& style);
  void ShowText(std::string_view text, const TextStyle& style);
  // ShowText of each text in turn, at its place and in its colours.
  void ShowPlacedTexts(std::span<const PlacedText> texts);
  void NewLines(int count);
  void ClearScreen(int bg);
  void ClrEol(int row, int col, int bg);
  // Sends raw bytes to the caller (unless in local mode); a lost carrier noticed while sending
  // ends the door between two steps.
  void SendToCaller(std::string_view bytes);
  // Writes bytes through the local console's ANSI interpreter, as a DOS console driver took
  // them: it knows nothing of the text window, so a line that fills row 23 moves the cursor
  // to row 24 instead of scrolling the shared text area.
  void ConsoleWrite(std::string_view bytes);

  // ---- input --------------------------------------------------------------------------------
  // Shows the prompt and reads a key or a line into InputText ("-1" after the time-out).
  void GetInput(const InputOptions& options);
  void PressEnter();
  void PressEnterOrExit();
  void DetectAnsi();
  void DecodeKey(std::string_view key);
  void EraseLocalChar(int& row, int& col);
  void WaitSeconds(int count);
  // Waits up to `seconds` for a local key (used by start-up messages that a key may cut short).
  void WaitSecondsOrLocalKey(int seconds);

  // ---- boxes, banners, screen save ----------------------------------------------------------
  void BoxIt(const ScreenArea& area, const BoxStyle& style);
  // Block letters of the PC's 8 x 8 font, on the local screen only.
  void DrawBigText(std::string_view text, const BigTextStyle& style);
  SavedScreen ScrSave() const;
  // The local screen cleared with the big "ERROR!" of "#" at row 8, column 20 in blinking
  // bright white on red, and `message` at row 20, column 20 in `attribute`. Local only.
  void ShowErrorBanner(std::string_view message, uint8_t attribute);
  void RepaintScreen(const SavedScreen& buffer);

  // ---- display files ------------------------------------------------------------------------
  void ShowFile(std::string_view file_name, int pause_at_end, int mode);

  // ---- time, exit and errors ----------------------------------------------------------------
  int32_t GetDaySeconds();
  // The door's own time of day: the wall time of day when the door started plus the time
  // since then on the monotonic clock. It runs past 86400 seconds after midnight and ignores
  // steps of the wall clock (daylight saving, corrections), so every duration the door
  // measures (idle time, minutes used, chat time, input time-outs) is the real one. The wall
  // clock is read only for what is shown or written as a time of day.
  int64_t DoorMillis();
  int64_t DoorSeconds() { return DoorMillis() / 1000; }
  int DoorMinute() { return static_cast<int>(DoorMillis() / 60000); }
  void TimeAccounting();
  void CheckTime(int64_t& last_activity);
  [[noreturn]] void HandleCarrierLoss();
  // Ends the door through HandleCarrierLoss when the caller has gone (or, in a local test,
  // when the sysop's terminal has, or SIGHUP or SIGTERM came); every wait asks it.
  void EndIfCallerGone();
  [[noreturn]] void ExitDoor(std::string_view mode);
  // `detail` (what failed, on which file) goes with the line to standard error; `path`, the
  // file it failed on, gets a second line in HATCHW.ERR with its owner and mode and the user
  // the door ran as. A caller on the line reads kCallerErrorLine first, and the drop file is
  // written back as at any other end of a call.
  [[noreturn]] void HandleError(int err_code, int err_line, std::string_view detail = {},
                                std::string_view path = {});
  // Writes the caller's drop file back; set by start-up once a drop file has been read.
  std::function<void()> write_back_drop_file = nullptr;

  // ---- configuration file -------------------------------------------------------------------
  // The configuration file stays open after start-up, positioned after the framework's lines;
  // the game reads its own lines from there. nullopt at the end of the file (or when there is
  // no configuration file, as in a local test started without one).
  std::optional<std::string> ReadConfigLine();
  bool HasConfigFile() const { return config_open_; }
  void SetConfigLines(std::vector<std::string> lines, size_t next_index);
  void CloseConfigFile() { config_open_ = false; }

  // ---- sysop console ------------------------------------------------------------------------
  void ShowStatusLines();
  void ShowSysopHelp();
  void DispatchSysopKey();
  void SysopShell();
  void SysopChat();
  // What the shell and the chat put aside and give back: the screen on both sides, the cursor
  // and the input the caller had begun.
  struct InterruptedInput {
    SavedScreen screen;
    int row;
    int col;
    std::string input;
  };
  InterruptedInput SuspendInput() const;
  void ResumeInput(const InterruptedInput& saved);
  int HelpShown = 0;

  // ---- platform access ----------------------------------------------------------------------
  platform::Clock& clock() { return p_.clock; }
  platform::CallerLine& line() { return p_.line; }
  platform::AnsiScreen& screen() { return p_.screen; }
  platform::Keyboard& keyboard() { return p_.keyboard; }
  void RefreshLocal() {
    if (p_.refresh) p_.refresh();
  }
  bool IsAnsi() const { return info_.AnsiTerminal == -1; }
  bool IsLocal() const { return info_.LocalMode == 1; }
  bool ShowsLocally() const { return info_.LocalDisplay == -1; }
  // The screen the caller's text area is kept on: the local screen while the local display
  // is on, otherwise a hidden copy, so that turning the display back on shows at once what
  // the caller sees (and screen saves and box shadows read the caller's screen either way).
  platform::AnsiScreen& TextScreen() { return ShowsLocally() ? p_.screen : hidden_screen_; }
  const platform::AnsiScreen& TextScreen() const {
    return ShowsLocally() ? p_.screen : hidden_screen_;
  }
  // Turns the local display on (the caller's screen comes back at once, with fresh status
  // rows) or off (the local screen is cleared and left alone).
  void SetLocalDisplay(bool on);

  // How this door waits for a lock another process holds (see DoorLockWait): every file lock
  // the door takes waits through it.
  platform::LockWait& lock_wait();

  // Sleeps until a byte arrives from either side or DoorMillis() reaches `door_millis`.
  void IdleUntil(int64_t door_millis);
  // How long the door may sleep before it must look at the carrier again (0: no limit).
  int64_t WatchIntervalMillis() const { return IsLocal() ? 0 : p_.line.CarrierPollMillis(); }

 private:
  // Logs the failure the drop file's write-back kept for the end of the call, if there is one.
  void LogPendingError();
  void ApplyBlink(std::string& seq_and_text, int fg, int bg) const;
  void PrintShadow(int row, int first_col, int last_col, int shadow_bg);

  DoorPlatform p_;
  dropfiles::SessionInfo info_;
  platform::AnsiScreen hidden_screen_;
  int64_t start_monotonic_ = 0;   // the monotonic clock when the door started
  int64_t start_day_millis_ = 0;  // the wall time of day then, in milliseconds
  int64_t status_mark_ = -1;      // the 30-second multiple the status lines were last drawn at
  bool exiting_ = false;          // ExitDoor or HandleCarrierLoss is running
  std::unique_ptr<platform::LockWait> lock_wait_;
  std::vector<std::string> config_lines_;
  size_t config_next_ = 0;
  bool config_open_ = false;
};

// Colour sequence text of a colour pair: FgSeq (ESC + "[1;33;") and BgSeq ("44m").
// With `ansi_color` false the pair is always bright white on black.
void BuildColorCodes(int fg, int bg, bool ansi_color, std::string& fg_seq, std::string& bg_seq);
std::string ColorSequence(int fg, int bg, bool ansi_color);

}  // namespace hatchway

#endif  // HATCHWAY_DOOR_H_
