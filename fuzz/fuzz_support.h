#ifndef BENCH_FUZZ_SUPPORT_H_
#define BENCH_FUZZ_SUPPORT_H_

// Shared pieces of the file-reader fuzz targets (built by fuzz/fuzz_files.sh): a private
// working folder that each input starts empty, whole-file reads and writes, a clock that
// stands still, a caller line that stays silent, and the check that turns a
// broken invariant into a finding.

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <string>

#include "platform/caller_line.h"
#include "platform/clock.h"
#include "platform/keyboard.h"

namespace fuzz_support {

namespace fs = std::filesystem;

inline void Check(bool condition) {
  if (!condition) std::abort();
}

// The folder this process works in (made once, under TMPDIR or /tmp), emptied for each input
// and made the current directory, since the readers open their files there.
inline const fs::path& FreshDir() {
  static const fs::path dir = [] {
    std::string pattern = (fs::temp_directory_path() / "klune-fuzz-XXXXXX").string();
    Check(::mkdtemp(pattern.data()) != nullptr);
    return fs::path(pattern);
  }();
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) fs::remove_all(entry);
  Check(::chdir(dir.c_str()) == 0);
  return dir;
}

inline void WriteAll(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  Check(static_cast<bool>(out));
}

inline std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// True when `text` holds a byte below 32 or 127 other than CR LF pairs and, with
// `escapes_allowed`, ESC followed by "[".
inline bool HasStrayControl(const std::string& text, bool escapes_allowed) {
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char u = static_cast<unsigned char>(text[i]);
    if (u >= 32 && u != 127) continue;
    if (u == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
      continue;
    }
    if (u == 0x1b && escapes_allowed && i + 1 < text.size() && text[i + 1] == '[') continue;
    return true;
  }
  return false;
}

class FixedClock : public platform::Clock {
 public:
  explicit FixedClock(platform::LocalTime now) : now_(now) {}
  platform::LocalTime Now() override { return now_; }
  int64_t MonotonicMillis() override { return millis_; }
  void Wait(int64_t millis, std::span<const int>) override { millis_ += millis; }

 private:
  platform::LocalTime now_;
  int64_t millis_ = 0;
};

}  // namespace fuzz_support

#endif  // BENCH_FUZZ_SUPPORT_H_
