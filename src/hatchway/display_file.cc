// Prepared text and ANSI files shown to the caller, a page at a time, or in one piece when
// the file moves the cursor around.
#include <cctype>
#include <fstream>

#include "hatchway/door.h"
#include "platform/dos_errors.h"
#include "platform/errors.h"
#include "platform/path_resolver.h"

namespace hatchway {

namespace {

constexpr int kShowFileLine = 700;  // where a read failure of a display file is reported

// ESC followed by "[A", "[B", "[C", "[D" or "[S", in either case.
bool MovesCursor(const std::string& line) {
  for (size_t i = 0; i + 2 < line.size(); ++i) {
    if (line[i] != '\x1b' || line[i + 1] != '[') continue;
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(line[i + 2])));
    if (c == 'A' || c == 'B' || c == 'C' || c == 'D' || c == 'S') return true;
  }
  return false;
}

// Lines end with CR LF; a bare LF ends one too.
bool ReadLine(std::istream& in, std::string& line) {
  if (!std::getline(in, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}


}  // namespace

void Door::ShowFile(std::string_view file_name, int pause_at_end, int mode) {
  // ResolvePath drops the blanks around the name.
  const std::string path = platform::ResolvePath(file_name).string();
  std::ifstream probe(path, std::ios::binary);
  if (path.empty() || !probe) {
    NewLines(1);
    ShowText("File not found!",
             {.fg = 12, .beep = true, .new_line = true, .center = true, .codes = true});
    WaitSeconds(2);
    return;
  }
  if (mode == 1) {
    ClearScreen(0);
  } else {
    ShowText("", {.fg = 15, .row = 1, .col = 1});
  }

  bool cursor_file = false;
  std::string line;
  while (!cursor_file && ReadLine(probe, line)) cursor_file = MovesCursor(line);
  if (probe.bad())
    throw platform::RuntimeError(platform::DosError::kDeviceIoError, kShowFileLine,
                                 "cannot read " + path);
  probe.close();

  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw platform::RuntimeError(platform::DosError::kFileNotFound, kShowFileLine,
                                 "cannot reopen " + path);
  if (cursor_file) {
    std::string joined;
    int lines = 0;
    while (ReadLine(in, line)) {
      joined += line;
      ++lines;
    }
    ConsoleWrite(joined);
    ConsoleWrite("\r\n");
    SendToCaller(joined + std::string(1, '\0'));
    CurRow = lines;
  } else {
    // A page is 21 lines; the pause comes only when another line follows, so a file of
    // exactly 21 lines ends without one.
    int page_line = 1;
    bool more = ReadLine(in, line);
    while (more) {
      TextScreen().SetAttribute(0x0F);
      ConsoleWrite(line);
      ConsoleWrite("\r\n");
      SendToCaller(line + std::string(1, '\0') + CrLf);
      ++CurRow;
      CurCol = 1;
      more = ReadLine(in, line);
      if (++page_line == 22 && more) {
        PressEnterOrExit();
        if (InputText == "E" || InputText == "e") break;
        page_line = 1;
        ClearScreen(0);
      }
    }
  }
  if (pause_at_end == 1) PressEnter();
}

}  // namespace hatchway
