#include "scorlink/run_log.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "platform/errors.h"
#include "platform/path_resolver.h"
#include "scoreboard/board_file.h"

namespace scorlink {

namespace {

// Buffered lines go to the file in writes of about this size.
constexpr size_t kLogBufferSize = 1 << 16;
constexpr int kLineLogFile = 5102;

void StartLine(std::string& out, std::string_view stamp, bool zone) {
  out.assign(stamp);
  if (zone && out.size() < 14) out.append(14 - out.size(), ' ');
}

// Writes the control characters of `text` from `start` on as "?", as ScreenSafe does (names
// come from other BBSes), in place: a hub run builds a line for many records.
void MakeSafe(std::string& text, size_t start) {
  // Eight bytes are checked at once: a byte below 0x20 (or 0x7f, which XOR turns into 0)
  // leaves its high bit set (bytes from 0x80 up are excluded by `~word`).
  constexpr uint64_t kOnes = 0x0101010101010101;
  constexpr uint64_t kHighBits = 0x8080808080808080;
  size_t i = start;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    const uint64_t below = (word - 0x20 * kOnes) & ~word & kHighBits;
    const uint64_t rubout = word ^ (0x7f * kOnes);
    if ((below | ((rubout - kOnes) & ~rubout & kHighBits)) != 0) break;
  }
  for (; i < text.size(); ++i) {
    unsigned char u = static_cast<unsigned char>(text[i]);
    if (u < 32 || u == 127) text[i] = '?';
  }
}

}  // namespace

std::string FormatLogStamp(const platform::LocalTime& now) {
  return platform::DateString(now).substr(0, 5) + " " + platform::TimeString(now).substr(0, 5);
}

std::string FileProblem(int err) {
  switch (err) {
    case ELOOP:
      return "Symbolic Link, Not Followed";
    case ENODEV:
      return "Not a Regular File";
    default:
      return "Error " + std::to_string(platform::ErrorNumberFromErrno(err)) + " (" +
             std::strerror(err) + ")";
  }
}

std::string FormatLogLine(std::string_view stamp, std::string_view text, bool zone) {
  std::string line;
  StartLine(line, stamp, zone);
  const size_t start = line.size();
  line += text;
  MakeSafe(line, start);
  return line;
}

RunLog::RunLog(const std::filesystem::path& dir, std::string stamp)
    : dir_(dir), stamp_(std::move(stamp)) {}

RunLog::~RunLog() {
  if (in_packet_) EndPacket();
  Flush();
}

void RunLog::Line(std::string_view text) { Write({text}, false); }

void RunLog::Zone(std::string_view text) { Write({text}, true); }

void RunLog::Zone(std::initializer_list<std::string_view> pieces) { Write(pieces, true); }

void RunLog::Rule() { Emit(std::string(79, '-')); }

void RunLog::Flush() {
  if (buffer_.empty() || file_ == nullptr) return;
  try {
    file_->Write(buffer_);
  } catch (const platform::RuntimeError& e) {
    problem_ = std::string(kLogName) + " cannot be written (" + e.what() + ")";
    file_.reset();
    open_failed_ = true;
  }
  buffer_.clear();
}

bool RunLog::Open() {
  if (file_ == nullptr && !open_failed_) {
    std::filesystem::path resolved = platform::ResolvePath(kLogName, dir_);
    std::filesystem::path path = resolved.is_absolute() ? resolved : dir_ / resolved;
    try {
      file_ = std::make_unique<scoreboard::BoardFile>(path, scoreboard::BoardFile::Mode::kAppend,
                                                      kLineLogFile);
    } catch (const platform::RuntimeError& e) {
      open_failed_ = true;
      std::error_code ec;
      problem_ = std::filesystem::is_symlink(path, ec)
                     ? std::string(kLogName) + " is a symbolic link: not followed"
                     : std::string(kLogName) + " cannot be opened (" + e.what() + ")";
    }
  }
  return file_ != nullptr;
}

void RunLog::BeginPacket(std::string_view name) {
  if (in_packet_) EndPacket();
  in_packet_ = true;
  packet_.assign(name);
  last_line_.clear();
  repeats_ = 0;
  lines_shown_ = 0;
  lines_counted_ = 0;
}

void RunLog::CloseRepeats() {
  if (repeats_ > kRepeatedLinesShown) {
    size_t more = repeats_ - kRepeatedLinesShown;
    if (lines_shown_ < kPacketLinesShown) {
      ++lines_shown_;
      StartLine(note_, stamp_, true);
      note_ += "   Line Above Repeated " + std::to_string(more) + " More Times";
      Emit(note_);
    } else {
      lines_counted_ += more;
    }
  }
  repeats_ = 0;
  last_line_.clear();
}

void RunLog::EndPacket() {
  if (!in_packet_) return;
  in_packet_ = false;
  CloseRepeats();
  if (lines_counted_ > 0) {
    StartLine(note_, stamp_, true);
    note_ +=
        "   " + std::to_string(lines_counted_) + " More Lines About " + packet_ + " Not Logged";
    Emit(note_);
  }
}

bool RunLog::OnlyCounting() const { return in_packet_ && lines_shown_ >= kPacketLinesShown; }

void RunLog::Write(std::initializer_list<std::string_view> pieces, bool zone) {
  if (OnlyCounting()) {
    // Past the packet's cap every line counts once among the lines not logged, a repeat as
    // much as a new line (a repeat's count reaches the closing line through CloseRepeats), so
    // the line need not be built to be compared with the last one.
    ++lines_counted_;
    ++left_out_total_;
    return;
  }
  StartLine(line_, stamp_, zone);
  const size_t start = line_.size();
  for (std::string_view piece : pieces) line_ += piece;
  MakeSafe(line_, start);
  if (!in_packet_) {
    Emit(line_);
    return;
  }
  std::string_view text = std::string_view(line_).substr(stamp_.size());
  if (repeats_ > 0 && text == last_line_) {
    // Past kRepeatedLinesShown a repeat is only counted, for the line CloseRepeats writes.
    if (++repeats_ > kRepeatedLinesShown) {
      ++left_out_total_;
    } else {
      EmitCapped(line_);
    }
    return;
  }
  CloseRepeats();
  last_line_.assign(std::string_view(line_).substr(stamp_.size()));
  repeats_ = 1;
  EmitCapped(line_);
}

void RunLog::EmitCapped(std::string_view line) {
  if (lines_shown_ < kPacketLinesShown) {
    ++lines_shown_;
    Emit(line);
  } else {
    ++lines_counted_;
    ++left_out_total_;
  }
}

void RunLog::Emit(std::string_view line) {
  if (!Open()) return;
  buffer_.append(line);
  buffer_ += "\r\n";
  if (buffer_.size() >= kLogBufferSize) Flush();
}

}  // namespace scorlink
