#ifndef PLATFORM_LOCAL_TERMINAL_H_
#define PLATFORM_LOCAL_TERMINAL_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ansi_screen.h"
#include "platform/keyboard.h"

namespace platform {

// Turns the bytes a terminal sends for keys (xterm, linux console, VT100 and PuTTY forms) into
// the PC's keys: printable characters and control codes as one character; ESC[A Up, ESC[B
// Down, ESC[D Left, ESC[C Right, ESC[H / ESC[1~ / ESC OH Home, ESC OP..OS and ESC[11~..[21~ F1-F10,
// ESC x (meta) Alt-X, ESC n Alt-N, a lone ESC as ESC (27), DEL (127) and ^H as Backspace (8),
// LF and CR as Enter (13). Consumes what it decodes from `pending`; an incomplete sequence is
// left there unless `flush` is set (no more bytes came), when a lone ESC is a key of its own.
std::vector<std::string> DecodeTerminalKeys(std::string& pending, bool flush);

// The door's own terminal (the sysop's console): keys read raw and decoded as above; the
// AnsiScreen drawn on it with CP437 shown as UTF-8 and PC colours as SGR colours. The terminal's
// settings are restored on destruction and around Suspend/Resume (the sysop's shell).
class LocalTerminal : public Keyboard {
 public:
  LocalTerminal(int in_fd, int out_fd, const AnsiScreen& screen);
  ~LocalTerminal() override;

  std::string ReadKey() override;
  // No descriptor to sleep on once the terminal has gone: a hung-up descriptor would wake
  // every wait at once.
  int WaitFd() const override;
  bool Closed() const override;

  // Redraws the cells and the cursor that changed since the last call.
  void Refresh();
  // Gives the terminal back (cooked mode, cursor visible, screen cleared) and takes it again,
  // redrawing everything.
  void Suspend();
  void Resume();

 private:
  // (the helper that implements this class adds its private members here)
  int in_fd_;
  int out_fd_;
  const AnsiScreen& screen_;
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform

#endif  // PLATFORM_LOCAL_TERMINAL_H_
