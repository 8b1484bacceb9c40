/*
 * Reads the winners' history, one JSON object per line, and appends a month's line when that month
 * is not in it yet. RecordMonthWinner opens the file without following links and checks it is a
 * regular file. When it will append, it also requires a single link and locks the whole file. It
 * then reads at most the size cap and parses the text with ParseHistory. ParseHistory runs
 * ParseHistoryLine on each line, keeps the first line of each month and sorts newest first.
 * ShowableUtf8 cleans the texts both on reading and on writing, so the entries in memory match
 * what a later read of the file returns.
 */
#include "scorlink/standings_history.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

#include "platform/fd_io.h"
#include "platform/file_lock.h"
#include "platform/unique_fd.h"
#include "scorlink/text_lines.h"

namespace scorlink {

namespace fs = std::filesystem;

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD
// A month a line of about a hundred bytes: this is centuries of league. A larger file is not
// ours, and is neither read further nor added to.
constexpr size_t kMaxHistoryBytes = 1 << 20;

// The length of the UTF-8 sequence at the start of `s`, or 0 when it is not a valid one.
size_t Utf8SequenceLength(std::string_view s) {
  auto byte = [&s](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(0);
  size_t length;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  // ASCII, control bytes included, counts as a valid one-byte sequence; ShowableUtf8 replaces the
  // control bytes itself.
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms, so
  // "\xC0\xAF" yields 0. Leads from 0xF5 up also return 0.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  // The size is checked before the continuation bytes are read, so a sequence cut off at the end,
  // such as a lone "\xC3", returns 0 instead of reading past the view.
  if (s.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

std::optional<MonthWinner> ParseHistoryLine(std::string_view line) {
  // No exceptions are thrown: text that is not JSON parses to a discarded value, which is not an
  // object, so the line is passed over.
  nlohmann::json doc = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return std::nullopt;
  auto whole = [&doc](const char* key, int low, int high) -> std::optional<int> {
    auto it = doc.find(key);
    if (it == doc.end() || !it->is_number_integer()) return std::nullopt;
    long long value = it->get<long long>();
    // The range is checked before narrowing to int, so a year of 0 or a month of 13 drops the
    // whole line.
    if (value < low || value > high) return std::nullopt;
    return static_cast<int>(value);
  };
  auto text = [&doc](const char* key) -> std::optional<std::string> {
    auto it = doc.find(key);
    if (it == doc.end() || !it->is_string()) return std::nullopt;
    return ShowableUtf8(it->get<std::string>());
  };
  MonthWinner entry;
  std::optional<int> year = whole("year", 1, 9999), month = whole("month", 1, 12);
  if (!year || !month) return std::nullopt;
  entry.Year = *year;
  entry.Month = *month;
  std::optional<std::string> player = text("player");
  // A player that is missing or not a string, null included, marks a month without a winner; bbs
  // and points are then not read.
  entry.HasWinner = player.has_value();
  if (entry.HasWinner) {
    entry.Player = *player;
    entry.Bbs = text("bbs").value_or("");
    auto points = doc.find("points");
    // Points may be an integer or a float in the file; any other type leaves them at 0, and the
    // finiteness check keeps them finite.
    if (points != doc.end() && points->is_number()) entry.Points = points->get<double>();
    if (!std::isfinite(entry.Points)) entry.Points = 0;
  }
  return entry;
}

bool NewerFirst(const MonthWinner& a, const MonthWinner& b) {
  // Orders by year and then by month, both descending: 2027-01 comes before 2026-12.
  return a.Year != b.Year ? a.Year > b.Year : a.Month > b.Month;
}

// Everything from `fd`'s start, up to kMaxHistoryBytes + 1 bytes; false on a read error.
bool ReadAllFrom(int fd, std::string& text) {
  char buf[8192];
  off_t offset = 0;
  // pread reads from an explicit offset, so the descriptor's position, which O_APPEND writes move,
  // does not matter. A file of exactly the cap takes one more read to reach end-of-file and is
  // then accepted.
  while (text.size() <= kMaxHistoryBytes) {
    ssize_t n = pread(fd, buf, sizeof buf, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
    offset += n;
  }
  return true;
}

}  // namespace

std::string ShowableUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    size_t length = Utf8SequenceLength(text);
    auto lead = static_cast<unsigned char>(text[0]);
    // After an invalid byte only that one byte is replaced, and decoding resumes at the next byte.
    // So the surrogate "\xED\xA0\x80" becomes three replacement characters.
    if (length == 0 || lead < 0x20 || lead == 0x7F) {
      out += kReplacement;
      length = 1;
    } else {
      out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return out;
}

nlohmann::json PointsJson(double points) {
  // Whole values are written as integers, so 500.0 is stored as 500. The 9e15 bound stays below
  // 2^53, where every whole double is exact and fits a long long.
  if (std::isfinite(points) && points == std::floor(points) && std::fabs(points) < 9.0e15) {
    return static_cast<long long>(points);
  }
  return std::isfinite(points) ? nlohmann::json(points) : nlohmann::json(0);
}

nlohmann::json MonthWinnerJson(const MonthWinner& winner) {
  nlohmann::json entry;
  entry["year"] = winner.Year;
  entry["month"] = winner.Month;
  // A month without a winner gets null for both names and 0 points, whatever the struct holds.
  entry["player"] = winner.HasWinner ? nlohmann::json(ShowableUtf8(winner.Player)) : nullptr;
  entry["bbs"] = winner.HasWinner ? nlohmann::json(ShowableUtf8(winner.Bbs)) : nullptr;
  entry["points"] = PointsJson(winner.HasWinner ? winner.Points : 0);
  return entry;
}

bool SameMonth(const MonthWinner& a, const MonthWinner& b) {
  return a.Year == b.Year && a.Month == b.Month;
}

std::string FormatHistoryLine(const MonthWinner& winner) {
  // The replace handler substitutes bytes that are not valid UTF-8 instead of throwing. Controls
  // are already gone and JSON escapes quotes and backslashes, so the line holds no line break.
  // Keys come out in alphabetical order, as the default object type sorts them.
  return MonthWinnerJson(winner).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::vector<MonthWinner> ParseHistory(std::string_view text) {
  std::vector<MonthWinner> entries;
  // Each parsed line is checked against the entries kept so far, so a later line for a month
  // already seen is dropped.
  for (const std::string& line : SplitLines(text)) {
    std::optional<MonthWinner> entry = ParseHistoryLine(line);
    if (!entry) continue;
    bool known = std::any_of(entries.begin(), entries.end(),
                             [&](const MonthWinner& e) { return SameMonth(e, *entry); });
    if (!known) entries.push_back(std::move(*entry));
  }
  std::stable_sort(entries.begin(), entries.end(), NewerFirst);
  return entries;
}

HistoryResult RecordMonthWinner(const fs::path& path, const std::optional<MonthWinner>& closed,
                                platform::LockWait* wait) {
  HistoryResult result;
  // When there is nothing to append, the file is opened read-only and without O_CREAT. An absent
  // file then ends with ENOENT, which returns an empty result with no Problem.
  const int flags = closed ? O_RDWR | O_APPEND | O_CREAT : O_RDONLY;
  int raw;
  do {
    // O_NOFOLLOW makes the open fail on a symbolic link, which is reported as a Problem.
    // O_NONBLOCK keeps the open from hanging on a FIFO, which the later S_ISREG test then refuses.
    raw = open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  } while (raw < 0 && errno == EINTR);
  if (raw < 0) {
    if (errno != ENOENT) result.Problem = "Unable to Open " + path.string();
    return result;
  }
  platform::UniqueFd fd(raw);
  struct stat info {};
  // The single-link test applies only when appending; a read-only run may read a file that has
  // other names.
  if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || (closed && info.st_nlink != 1)) {
    result.Problem = "Not a Plain File, Left Alone: " + path.string();
    return result;
  }
  // The whole file, for the read and the append; a lock somebody else keeps costs a run at
  // most the lock wait's limit, never the run.
  if (closed && !platform::TakeFileLock(fd.get(), F_WRLCK, 0, 0, wait)) {
    result.Problem = "Unable to Lock " + path.string();
    return result;
  }
  std::string text;
  if (!ReadAllFrom(fd.get(), text)) {
    result.Problem = "Unable to Read " + path.string();
    return result;
  }
  // An oversized file is cut back to its last complete line within the cap. Its entries are still
  // returned, but nothing is appended to it.
  if (text.size() > kMaxHistoryBytes) {
    result.Problem = "Too Large, Left Alone: " + path.string();
    text.resize(kMaxHistoryBytes);
    text.erase(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
    result.Entries = ParseHistory(text);
    return result;
  }
  result.Entries = ParseHistory(text);
  if (!closed) return result;
  bool known = std::any_of(result.Entries.begin(), result.Entries.end(),
                           [&](const MonthWinner& e) { return SameMonth(e, *closed); });
  // The month is already recorded, possibly under another name, so the file is left untouched and
  // Appended stays false.
  if (known) return result;
  // A line cut short by an earlier crash stays on a line of its own, unread.
  std::string line = (!text.empty() && text.back() != '\n') ? "\n" : "";
  line += FormatHistoryLine(*closed) + "\n";
  // O_APPEND places the line at the end, and fdatasync has it on disk before Appended is reported.
  if (platform::WriteAll(fd.get(), line) != 0 || fdatasync(fd.get()) != 0) {
    result.Problem = "Unable to Write " + path.string();
    return result;
  }
  result.Appended = true;
  // The cleaned copy is added, so Entries equals what a later ParseHistory of the file returns.
  result.Entries.push_back(*closed);
  result.Entries.back().Player = ShowableUtf8(closed->Player);
  result.Entries.back().Bbs = ShowableUtf8(closed->Bbs);
  std::stable_sort(result.Entries.begin(), result.Entries.end(), NewerFirst);
  return result;
}

}  // namespace scorlink
