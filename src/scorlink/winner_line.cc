#include "scorlink/winner_line.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

#include "scoreboard/board_text.h"
#include "scorlink/text_lines.h"

namespace scorlink {

namespace {

std::string QuoteIfNeeded(std::string_view text) {
  bool needs = text.find(',') != std::string_view::npos ||
               text.find('"') != std::string_view::npos || (!text.empty() && text.front() == ' ');
  if (!needs) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

// Splits the line into items: blanks before each skipped, a quoted item taken up to its
// closing quote (doubled quotes inside stand for one), anything after it up to the comma
// dropped.
std::vector<std::string> SplitItems(std::string_view line) {
  std::vector<std::string> items;
  size_t pos = 0;
  for (;;) {
    while (pos < line.size() && line[pos] == ' ') ++pos;
    std::string item;
    if (pos < line.size() && line[pos] == '"') {
      ++pos;
      while (pos < line.size()) {
        if (line[pos] == '"') {
          if (pos + 1 < line.size() && line[pos + 1] == '"') {
            item += '"';
            pos += 2;
            continue;
          }
          ++pos;
          break;
        }
        item += line[pos++];
      }
      size_t comma = line.find(',', pos);
      pos = comma == std::string_view::npos ? line.size() : comma;
    } else {
      size_t comma = line.find(',', pos);
      size_t end = comma == std::string_view::npos ? line.size() : comma;
      item = std::string(line.substr(pos, end - pos));
      pos = end;
    }
    items.push_back(item);
    if (pos >= line.size()) break;
    ++pos;  // the comma
  }
  return items;
}

}  // namespace

std::string PrintForm(double value, bool exact) {
  if (!std::isfinite(value)) value = 0;
  // Written as printf's "%.0f" (whole numbers) or "%.15g" would write them; to_chars gives
  // the same digits without printf's cost, which counts when a log line per record is due.
  char buf[400];
  buf[0] = value < 0 ? '-' : ' ';
  double magnitude = std::fabs(value);
  std::to_chars_result done;
  if (magnitude == std::floor(magnitude)) {
    done =
        magnitude < 1e18
            ? std::to_chars(buf + 1, buf + sizeof buf - 1, static_cast<uint64_t>(magnitude))
            : std::to_chars(buf + 1, buf + sizeof buf - 1, magnitude, std::chars_format::fixed, 0);
  } else if (exact) {
    done = std::to_chars(buf + 1, buf + sizeof buf - 1, magnitude, std::chars_format::fixed);
  } else {
    done = std::to_chars(buf + 1, buf + sizeof buf - 1, magnitude, std::chars_format::general, 15);
  }
  *done.ptr = ' ';
  return std::string(buf, done.ptr + 1);
}

WinnerValues LineSafeWinner(WinnerValues values) {
  values.Month = scoreboard::ScreenSafe(values.Month);
  values.Name = scoreboard::ScreenSafe(values.Name);
  values.Bbs = scoreboard::ScreenSafe(values.Bbs);
  return values;
}

std::string FormatWinnerLine(const WinnerValues& values) {
  const WinnerValues v = LineSafeWinner(values);
  return QuoteIfNeeded(v.Month) + "," + QuoteIfNeeded(v.Name) + "," + PrintForm(v.Points, /*exact=*/true) +
         "," + QuoteIfNeeded(v.Bbs) + "," + PrintForm(v.ProcessedFlag);
}

WinnerValues ParseWinnerLine(std::string_view line) {
  std::vector<std::string> items = SplitItems(line);
  items.resize(5);
  WinnerValues v;
  v.Month = items[0];
  v.Name = items[1];
  v.Points = NumericValue(items[2]);
  if (!std::isfinite(v.Points)) v.Points = 0;
  v.Bbs = items[3];
  v.ProcessedFlag = NumericValue(items[4]) == 0 ? 0 : 1;
  return v;
}

}  // namespace scorlink
