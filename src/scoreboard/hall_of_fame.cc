#include "scoreboard/hall_of_fame.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "platform/unique_fd.h"
#include "scoreboard/board_file.h"
#include "scoreboard/score_file.h"
#include "scoreboard/top_players.h"

namespace scoreboard {

namespace fs = std::filesystem;

namespace {

constexpr int kLineFame = 4111;      // appending to VELHOF.ASC
constexpr int kLineFameAnsi = 4112;  // appending to VELHOF.ANS
constexpr int kLineCopy = 4113;      // the copies to the destinations

const std::string kCrLf = "\r\n";

std::string Sgr(const char* params) { return std::string("\x1b[") + params + "m"; }

std::string EntryIndent(std::string_view stamp) {
  size_t length = stamp.size() + 2 + 30 + 1 + 8;
  return std::string(length < 80 ? (80 - length) / 2 : 0, ' ');
}

// True when the file at `path` is empty or its last byte ends a line; a file cut short in the
// middle of a line gets a line end before the next entry, so the entry starts a line of its own.
bool EndsWithLineEnd(const fs::path& path) {
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return true;
  off_t size = ::lseek(fd.get(), 0, SEEK_END);
  char last = '\n';
  if (size > 0 && ::pread(fd.get(), &last, 1, size - 1) != 1) last = '\n';
  return last == '\n';
}

// The last line of the file at `path` (without its line end), read from at most the last few
// kilobytes; empty when there is none.
std::string LastLine(const fs::path& path) {
  constexpr off_t kTail = 4096;
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return "";
  off_t size = ::lseek(fd.get(), 0, SEEK_END);
  off_t start = size > kTail ? size - kTail : 0;
  std::string tail(static_cast<size_t>(size > 0 ? size - start : 0), '\0');
  ssize_t got = tail.empty() ? 0 : ::pread(fd.get(), tail.data(), tail.size(), start);
  fd.Reset();
  tail.resize(got > 0 ? static_cast<size_t>(got) : 0);
  while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r')) tail.pop_back();
  size_t end = tail.find_last_of("\r\n");
  return end == std::string::npos ? tail : tail.substr(end + 1);
}

// True when `line`, its colour sequences and leading blanks left out, is a month's entry with
// this stamp (the stamp, then two blanks).
bool IsEntryOfMonth(std::string_view line, std::string_view stamp) {
  std::string text;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
      size_t m = line.find('m', i + 2);
      if (m == std::string_view::npos) break;
      i = m;
      continue;
    }
    text += line[i];
  }
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return false;
  return std::string_view(text).substr(first).starts_with(std::string(stamp) + "  ");
}

// Appends the entry unless the file's last line is the same month's already. The bytes are
// flushed to the disk before the file is closed.
void AppendToFameFile(const fs::path& path, std::string_view stamp, const std::string& header,
                      const std::string& entry, int error_line) {
  std::error_code ec;
  bool existed = fs::exists(path, ec);
  if (existed && IsEntryOfMonth(LastLine(path), stamp)) return;
  bool needs_line_end = existed && !EndsWithLineEnd(path);
  BoardFile file(path, BoardFile::Mode::kAppend, error_line);
  std::string bytes = (existed ? (needs_line_end ? kCrLf : "") : header) + entry;
  file.Write(bytes);
  file.Sync();
  file.Close();
}

void Tell(const HallOfFameUpdate& update, std::string_view step) {
  if (update.AfterStep) update.AfterStep(step);
}

}  // namespace

std::string MonthStamp(std::string_view play_month, const platform::LocalTime& now) {
  int year = now.month == 1 ? now.year - 1 : now.year;
  int yy = ((year % 100) + 100) % 100;
  char digits[3];
  std::snprintf(digits, sizeof digits, "%02d", yy);
  // The month comes from the winner's record as stored; a damaged record's bytes go into the
  // shown files as safely as a name's.
  return ScreenSafe(play_month) + "/" + digits;
}

std::string DottedName(std::string_view name) {
  std::string out = ScreenSafe(TrimTrailingBlanks(name));
  if (out.size() < 30) out.resize(30, '.');
  return out;
}

std::string CentredLine(std::string_view text) {
  return std::string(static_cast<size_t>(CentreBlanksHalfEven(text.size())), ' ') +
         ScreenSafe(text);
}

std::string FormatFameHeader(std::string_view bbs_name) {
  return CentredLine(bbs_name) + kCrLf + CentredLine(kFameTitle) + kCrLf + " " + kCrLf;
}

std::string FormatFameAnsiHeader(std::string_view bbs_name) {
  return "\x1b[2J" + kCrLf + Sgr("1;34") + CentredLine(bbs_name) + kCrLf + Sgr("1;31") +
         CentredLine(kFameTitle) + kCrLf + " " + kCrLf;
}

std::string FormatFameEntry(std::string_view stamp, std::string_view name, double points) {
  return EntryIndent(stamp) + std::string(stamp) + "  " + DottedName(name) + " " +
         FormatPoints(points, 8) + kCrLf;
}

std::string FormatFameAnsiEntry(std::string_view stamp, std::string_view name, double points) {
  return EntryIndent(stamp) + Sgr("1;33") + std::string(stamp) + "  " + Sgr("1;36") +
         DottedName(name) + " " + Sgr("1;37") + FormatPoints(points, 8) + kCrLf;
}

bool UpdateHallOfFame(const HallOfFameUpdate& update, const fs::path& dir) {
  if (update.Table.empty() || !(update.Table.front().Points > 0)) return false;
  const std::string winner = TrimTrailingBlanks(update.Table.front().Name);
  const PlayerEntry* record = nullptr;
  for (const PlayerEntry& p : update.Players) {
    if (TrimTrailingBlanks(p.PlayerName) == winner) {
      record = &p;
      break;
    }
  }
  if (record == nullptr) return false;  // the table did not come from these records

  const std::string stamp = MonthStamp(record->PlayMonth, update.Now);
  const fs::path plain = BoardPath(dir, kFameFileName);
  const fs::path ansi = BoardPath(dir, kFameAnsiFileName);
  AppendToFameFile(plain, stamp, FormatFameHeader(update.BbsName),
                   FormatFameEntry(stamp, record->PlayerName, record->HiScore), kLineFame);
  Tell(update, "VELHOF.ASC");
  AppendToFameFile(ansi, stamp, FormatFameAnsiHeader(update.BbsName),
                   FormatFameAnsiEntry(stamp, record->PlayerName, record->HiScore), kLineFameAnsi);
  Tell(update, "VELHOF.ANS");

  if (!IsNoneSetting(update.FameBulletinFile)) {
    CopyFameFile(plain, BoardPath(dir, update.FameBulletinFile), update.UseRecordLocking,
                 update.LockWait);
    Tell(update, "plain copy");
  }
  if (!IsNoneSetting(update.FameBulletinAnsiFile)) {
    CopyFameFile(ansi, BoardPath(dir, update.FameBulletinAnsiFile), update.UseRecordLocking,
                 update.LockWait);
    Tell(update, "ANSI copy");
  }
  return true;
}

void CopyFameFile(const fs::path& source, const fs::path& destination, bool lock,
                  platform::LockWait* wait) {
  std::error_code ec;
  // Replacing a file by itself would empty it first (and its two locks would wait on each
  // other): the copy is there already.
  if (fs::equivalent(source, destination, ec)) return;
  BoardFile in(source, BoardFile::Mode::kRead, kLineCopy);
  BoardFile out(destination, BoardFile::Mode::kReplace, kLineCopy);
  if (lock) {
    in.LockWhole(wait);
    out.LockWhole(wait);
  }
  out.Truncate();
  // Line ends become CR LF whatever they were (LF alone, or none after the last line). Bytes
  // go out as they are read, so a huge file without any line end costs no more memory.
  bool held_cr = false;    // a CR that ends the chunk: a line end only when LF follows
  bool line_open = false;  // bytes of a line have gone out without its line end
  for (std::string chunk = in.ReadSome(1 << 16); !chunk.empty(); chunk = in.ReadSome(1 << 16)) {
    std::string converted;
    converted.reserve(chunk.size() + chunk.size() / 8);
    for (char c : chunk) {
      if (held_cr) {
        held_cr = false;
        if (c == '\n') {
          converted += kCrLf;
          line_open = false;
          continue;
        }
        converted += '\r';
        line_open = true;
      }
      if (c == '\r') {
        held_cr = true;
      } else if (c == '\n') {
        converted += kCrLf;
        line_open = false;
      } else {
        converted += c;
        line_open = true;
      }
    }
    out.Write(converted);
  }
  if (held_cr || line_open) out.Write(kCrLf);
  out.Unlock();
  in.Unlock();
  out.Close();
  in.Close();
}

}  // namespace scoreboard
