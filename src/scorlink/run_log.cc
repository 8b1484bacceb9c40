#include "scorlink/run_log.h"

#include "platform/path_resolver.h"

namespace scorlink {

std::string FormatLogStamp(const platform::LocalTime& now) {
  return platform::DateString(now).substr(0, 5) + " " + platform::TimeString(now).substr(0, 5);
}

std::string FormatLogLine(std::string_view stamp, std::string_view text, bool zone) {
  std::string line(stamp);
  if (zone && line.size() < 14) line.append(14 - line.size(), ' ');
  for (char c : text) {
    line += static_cast<unsigned char>(c) < 32 ? '?' : c;
  }
  return line;
}

RunLog::RunLog(const std::filesystem::path& dir, std::string stamp)
    : dir_(dir), stamp_(std::move(stamp)) {}

RunLog::~RunLog() {
  if (file_ != nullptr) std::fclose(file_);
}

void RunLog::Line(std::string_view text) { Write(FormatLogLine(stamp_, text, false)); }

void RunLog::Zone(std::string_view text) { Write(FormatLogLine(stamp_, text, true)); }

void RunLog::Rule() { Write(std::string(79, '-')); }

void RunLog::Write(const std::string& line) {
  if (file_ == nullptr && !open_failed_) {
    std::filesystem::path resolved = platform::ResolvePath(kLogName, dir_);
    std::filesystem::path path = resolved.is_absolute() ? resolved : dir_ / resolved;
    file_ = std::fopen(path.c_str(), "ab");
    open_failed_ = file_ == nullptr;
  }
  if (file_ == nullptr) return;
  std::fputs(line.c_str(), file_);
  std::fputs("\r\n", file_);
}

}  // namespace scorlink
