/*
 * Reads a text file into memory and splits it into lines, with small helpers for fixed-width text:
 * the number at the start of a text, ASCII upper case, and lookup of a line by its 1-based number.
 * ReadTextFile opens the file without blocking and reads it only if it is a regular file. It reads
 * at most kMaxTextFileBytes, then passes the bytes to SplitLines and also keeps them. When it
 * fails, Readable stays false and an error number is set.
 */
#include "scorlink/text_lines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/dos_errors.h"
#include "platform/errors.h"
#include "platform/unique_fd.h"

namespace scorlink {

std::vector<std::string> SplitLines(std::string_view bytes) {
  // Only a ^Z that is the very last byte is dropped; one earlier in the text stays in its line.
  if (!bytes.empty() && bytes.back() == '\x1a') bytes.remove_suffix(1);
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t lf = bytes.find('\n', pos);
    size_t end = lf == std::string_view::npos ? bytes.size() : lf;
    std::string_view line = bytes.substr(pos, end - pos);
    // Only one CR right before the LF is removed, so CR CR LF leaves a CR in the line.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    // Moving past the LF means a final LF adds no empty line: "a\nb\n" gives two lines, "a\n\nb"
    // gives three with an empty middle one, and empty input gives none.
    pos = end + 1;
  }
  return lines;
}

TextFile ReadTextFile(const std::filesystem::path& path, bool follow_links) {
  TextFile file;
  if (path.empty()) {
    file.ErrorNumber = platform::DosError::kFileNotFound;
    return file;
  }
  // O_NONBLOCK keeps open from waiting on a FIFO that has no writer; O_NOFOLLOW makes open fail
  // when the last path component is a symbolic link.
  int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (follow_links ? 0 : O_NOFOLLOW);
  int opened;
  do {
    opened = open(path.c_str(), flags);
  } while (opened < 0 && errno == EINTR);
  if (opened < 0) {
    file.ErrorNumber = platform::ErrorNumberFromErrno(errno);
    return file;
  }
  platform::UniqueFd fd(opened);  // closed on every return
  struct stat info {};
  // When fstat fails, info stays zeroed, so S_ISDIR is false and the device error is reported.
  if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    file.ErrorNumber = S_ISDIR(info.st_mode) ? platform::DosError::kPathFileAccessError
                                             : platform::DosError::kDeviceIoError;
    return file;
  }
  std::string bytes;
  char buf[1 << 16];
  // Each read asks for no more than the room left under the cap, so bytes never grows past
  // kMaxTextFileBytes; a longer file is cut there without an error.
  while (bytes.size() < kMaxTextFileBytes) {
    ssize_t n = read(fd.get(), buf, std::min(sizeof buf, kMaxTextFileBytes - bytes.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      file.ErrorNumber = platform::DosError::kDeviceIoError;
      return file;
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<size_t>(n));
  }
  fd.Reset();
  file.Readable = true;
  file.Lines = SplitLines(bytes);
  // The lines are split before Bytes takes the buffer, because SplitLines reads from this buffer.
  file.Bytes = std::move(bytes);
  return file;
}

double NumericValue(std::string_view text) {
  // The number's characters are cut out first and converted by strtod, which rounds
  // correctly, so a value written with all its digits reads back as the same double.
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::string number;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) number += text[i++];
  size_t digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) number += text[i];
  if (i < text.size() && text[i] == '.') {
    number += text[i++];
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) number += text[i];
  }
  // Only a sign, digits and one point are gathered, so "1e5" stops at the "e" and reads as 1; a
  // lone sign or point reads as 0.
  if (digits == 0) return 0;
  // A whole number of up to 15 digits is exact in a double: no need for strtod (this runs
  // for every record a hub takes up).
  size_t sign = number[0] == '-' || number[0] == '+' ? 1 : 0;
  // This path is taken only when no point was copied: "42" has size 2 = 0 + 2 and comes here,
  // while "42." has size 3 and goes to strtod. Up to 15 digits stays below 2^53, so the conversion
  // is exact.
  if (digits <= 15 && number.size() == sign + digits) {
    int64_t whole = 0;
    for (size_t k = sign; k < number.size(); ++k) whole = whole * 10 + (number[k] - '0');
    double value = static_cast<double>(whole);
    // The sign is applied after the conversion, so "-0" gives -0.0, the same as strtod would.
    return number[0] == '-' ? -value : value;
  }
  return std::strtod(number.c_str(), nullptr);
}

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Only ASCII letters change; bytes above 127 are left as they are.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

const std::string& LineAt(const std::vector<std::string>& lines, int number) {
  static const std::string kEmpty;
  // Zero, negative numbers and numbers past the end all return the same empty static string, which
  // stays valid after the call.
  if (number < 1 || static_cast<size_t>(number) > lines.size()) return kEmpty;
  return lines[static_cast<size_t>(number) - 1];
}

}  // namespace scorlink
