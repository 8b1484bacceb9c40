#ifndef SCORLINK_SCREEN_H_
#define SCORLINK_SCREEN_H_

#include <ostream>
#include <string>
#include <string_view>

namespace scorlink {

// The utility's local screen: plain text with ANSI sequences on an output stream (standard
// output in the program). Colours are PC colour numbers (0-15 foreground, 0-7 background).
// It never reads a key.
class Screen {
 public:
  explicit Screen(std::ostream& out) : out_(out) {}

  void Clear();
  void Locate(int row, int column);
  void Color(int foreground, int background);
  // Text at the cursor; control characters, C0 and C1 (which a file name might hold), are
  // shown as "?" so they never act on the terminal.
  void Print(std::string_view text);
  void NewLine();
  void Bell();
  // `text` on `row` at column 41 - (L + 1) / 2.
  void Center(int row, std::string_view text);
  // Leaves the terminal in its default colours at the end of the program.
  void Reset();

 private:
  std::ostream& out_;
};

// The column a text of `length` characters starts at when centred on an 80-column row.
int CenterColumn(size_t length);

// The SGR sequence selecting PC colours `foreground` on `background`.
std::string ColorSequence(int foreground, int background);

}  // namespace scorlink

#endif  // SCORLINK_SCREEN_H_
