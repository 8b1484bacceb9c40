/*
 * Builds the two top-players bulletins as byte strings and writes each to its configured file.
 * Both formatters share the header constants and EntryText, and list only the first
 * ListedCount(table) entries. WriteTopBulletins skips a setting that is NONE. For each remaining
 * file it calls WriteBulletin, which opens a BoardFile in kReplace mode, locks it when record
 * locking is on, empties it, writes, unlocks and closes. The plain file comes first, so a throw
 * there leaves the ANSI file untouched.
 */
#include "scoreboard/bulletins.h"

#include "scoreboard/board_file.h"
#include "scoreboard/top_players.h"

namespace scoreboard {

namespace {

// Passed as error_line to BoardFile, so a thrown error tells which bulletin failed.
constexpr int kLinePlain = 4101;  // error locations of the two bulletins
constexpr int kLineAnsi = 4102;

const std::string kIndent(16, ' ');
const std::string kCrLf = "\r\n";
const std::string kTitle = "KLUNE  DICE        TOP          PLAYERS";
const std::string kColumns = "Player's Name                     Score";

// Sgr("1;36;40") gives "ESC[1;36;40m".
std::string Sgr(const char* params) { return std::string("\x1b[") + params + "m"; }

// The BBS shows the bulletins to every caller as they are, so a name's control bytes go in as
// they would appear on the game's own screens ("?"), never as terminal commands or line ends.
std::string EntryText(const RankedPlayer& entry) {
  // ScreenSafe replaces byte for byte, so the padded field stays 30 wide; with two blanks and
  // ListPoints' 7 characters each entry is 39 wide, like the rule lines.
  return ScreenSafe(PadTo(entry.Name, 30)) + "  " + ListPoints(entry.Points);
}

void WriteBulletin(const std::filesystem::path& dir, const std::string& setting,
                   const std::string& bytes, bool lock, platform::LockWait* wait, int error_line) {
  BoardFile file(BoardPath(dir, setting), BoardFile::Mode::kReplace, error_line);
  // Truncate follows the lock, so another node's file is not emptied while that node is still
  // writing it under its lock. Without record locking the file is emptied at once.
  if (lock) file.LockWhole(wait);
  file.Truncate();
  file.Write(bytes);
  file.Unlock();
  file.Close();
}

}  // namespace

std::string FormatTopBulletin(const std::vector<RankedPlayer>& table) {
  std::string out;
  out += kIndent + kTitle + kCrLf;
  out += kIndent + std::string(39, '=') + kCrLf;
  out += kIndent + kColumns + kCrLf;
  out += kIndent + std::string(39, '_') + kCrLf;
  out += " " + kCrLf;
  // Entries after the point where the end-of-list rule stops are left out; an empty table writes
  // the header and the blank line only.
  size_t n = ListedCount(table);
  for (size_t i = 0; i < n; ++i) out += kIndent + EntryText(table[i]) + kCrLf;
  return out;
}

std::string FormatTopBulletinAnsi(const std::vector<RankedPlayer>& table) {
  std::string out;
  // The ANSI bulletin clears the screen before its header.
  out += "\x1b[2J" + kCrLf;
  out += kIndent + Sgr("1;32;40") + kTitle + kCrLf;
  out += kIndent + Sgr("1;37;40") + std::string(39, '=') + kCrLf;
  out += kIndent + Sgr("1;31;40") + kColumns + kCrLf;
  out += kIndent + Sgr("1;37;40") + std::string(39, '_') + kCrLf;
  out += " " + kCrLf;
  size_t n = ListedCount(table);
  for (size_t i = 0; i < n; ++i) out += kIndent + Sgr("1;36;40") + EntryText(table[i]) + kCrLf;
  return out;
}

void WriteTopBulletins(const std::vector<RankedPlayer>& table, const BulletinSettings& settings,
                       const std::filesystem::path& dir) {
  if (!IsNoneSetting(settings.TopBulletinFile)) {
    WriteBulletin(dir, settings.TopBulletinFile, FormatTopBulletin(table),
                  settings.UseRecordLocking, settings.LockWait, kLinePlain);
  }
  if (!IsNoneSetting(settings.TopBulletinAnsiFile)) {
    WriteBulletin(dir, settings.TopBulletinAnsiFile, FormatTopBulletinAnsi(table),
                  settings.UseRecordLocking, settings.LockWait, kLineAnsi);
  }
}

}  // namespace scoreboard
