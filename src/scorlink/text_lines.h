#ifndef SCORLINK_TEXT_LINES_H_
#define SCORLINK_TEXT_LINES_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace scorlink {

// Lines of a text file, CR LF or LF ended (a last line without an ending counts; a DOS
// end-of-file mark ^Z at the very end is dropped).
std::vector<std::string> SplitLines(std::string_view bytes);

struct TextFile {
  bool Readable = false;
  int ErrorNumber = 0;  // when not readable: 53 not found, 70 permission denied, ...
  std::vector<std::string> Lines;
  std::string Bytes;  // what was read, the lines' endings included
};

// Reads a text file; a missing or unreadable file gives Readable false. Only the first
// kMaxTextFileBytes are read (no file SCORLINK reads is anywhere near that), so a huge or
// endless file costs a bounded amount of memory. With `follow_links` false a symbolic link is
// refused (error 76), and only a regular file is read, so that a FIFO cannot hold the run.
inline constexpr size_t kMaxTextFileBytes = 4 << 20;
TextFile ReadTextFile(const std::filesystem::path& path, bool follow_links = true);

// The numeric value of a text: the decimal number at its start (leading blanks skipped, an
// optional sign, digits, an optional fraction); no number gives 0.
double NumericValue(std::string_view text);

// `text` without its trailing blanks, as a view into it. Inline: a hub run calls it several
// times for each record it takes up.
inline std::string_view WithoutTrailingBlanks(std::string_view text) {
  // Fixed-width fields are mostly blanks: eight of them are passed over at a time.
  constexpr uint64_t kEightBlanks = 0x2020202020202020;
  size_t end = text.size();
  while (end >= 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + end - 8, 8);
    if (word != kEightBlanks) {
      // The last byte that is not a blank is the highest non-zero byte of the difference,
      // taken with the byte at the highest address as the most significant.
      uint64_t diff = word ^ kEightBlanks;
      if constexpr (std::endian::native == std::endian::big) diff = __builtin_bswap64(diff);
      return text.substr(0, end - static_cast<size_t>(std::countl_zero(diff)) / 8);
    }
    end -= 8;
  }
  while (end > 0 && text[end - 1] == ' ') --end;
  return text.substr(0, end);
}

// Letters a to z turned to upper case; every other byte unchanged.
std::string UpperCase(std::string_view text);

// Line `number` (counted from 1) of `lines`, or "" when the file is shorter.
const std::string& LineAt(const std::vector<std::string>& lines, int number);

}  // namespace scorlink

#endif  // SCORLINK_TEXT_LINES_H_
