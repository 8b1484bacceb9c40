#include "scorlink/run_log.h"

#include "platform/path_resolver.h"

namespace scorlink {

namespace {

// Buffer for the log file: a hub run's per-record lines go out in a few large writes.
constexpr size_t kLogBufferSize = 1 << 16;

// Appends `text` with control characters written as "?", copying runs of plain bytes whole.
void AppendSafe(std::string& out, std::string_view text) {
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) < 32) {
      out.append(text, start, i - start);
      out += '?';
      start = i + 1;
    }
  }
  out.append(text, start, std::string_view::npos);
}

void StartLine(std::string& out, std::string_view stamp, bool zone) {
  out.assign(stamp);
  if (zone && out.size() < 14) out.append(14 - out.size(), ' ');
}

}  // namespace

std::string FormatLogStamp(const platform::LocalTime& now) {
  return platform::DateString(now).substr(0, 5) + " " + platform::TimeString(now).substr(0, 5);
}

std::string FormatLogLine(std::string_view stamp, std::string_view text, bool zone) {
  std::string line;
  StartLine(line, stamp, zone);
  AppendSafe(line, text);
  return line;
}

RunLog::RunLog(const std::filesystem::path& dir, std::string stamp)
    : dir_(dir), stamp_(std::move(stamp)) {}

RunLog::~RunLog() {
  if (file_ != nullptr) std::fclose(file_);
}

void RunLog::Line(std::string_view text) { Write({text}, false); }

void RunLog::Zone(std::string_view text) { Write({text}, true); }

void RunLog::Zone(std::initializer_list<std::string_view> pieces) { Write(pieces, true); }

void RunLog::Rule() {
  if (!Open()) return;
  line_.assign(79, '-');
  line_ += "\r\n";
  std::fwrite(line_.data(), 1, line_.size(), file_);
}

void RunLog::Flush() {
  if (file_ != nullptr) std::fflush(file_);
}

bool RunLog::Open() {
  if (file_ == nullptr && !open_failed_) {
    std::filesystem::path resolved = platform::ResolvePath(kLogName, dir_);
    std::filesystem::path path = resolved.is_absolute() ? resolved : dir_ / resolved;
    file_ = std::fopen(path.c_str(), "ab");
    open_failed_ = file_ == nullptr;
    if (file_ != nullptr) std::setvbuf(file_, nullptr, _IOFBF, kLogBufferSize);
  }
  return file_ != nullptr;
}

void RunLog::Write(std::initializer_list<std::string_view> pieces, bool zone) {
  if (!Open()) return;
  StartLine(line_, stamp_, zone);
  for (std::string_view piece : pieces) AppendSafe(line_, piece);
  line_ += "\r\n";
  std::fwrite(line_.data(), 1, line_.size(), file_);
}

}  // namespace scorlink
