#include "scoreboard/score_file.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/dos_errors.h"
#include "platform/errors.h"
#include "platform/path_resolver.h"

namespace scoreboard {

namespace fs = std::filesystem;

namespace {

// Error locations reported with a RuntimeError from this file.
constexpr int kLineOpen = 4201;
constexpr int kLineRead = 4202;
constexpr int kLineWrite = 4203;
constexpr int kLineRename = 4204;

void PutText(std::string_view text, size_t offset, size_t width, RecordBytes& out) {
  std::string fitted = FitText(text, width);
  std::memcpy(out.data() + offset, fitted.data(), width);
}

// Unused header bytes are carried as read; an empty value (a header built in memory) means
// zero bytes, as in a file the game creates.
void PutRaw(std::string_view text, size_t offset, size_t width, RecordBytes& out) {
  for (size_t i = 0; i < width; ++i) {
    out[offset + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
  }
}

std::string GetText(const RecordBytes& in, size_t offset, size_t width) {
  return std::string(reinterpret_cast<const char*>(in.data()) + offset, width);
}

void PutExtras(const ExtraValueArray& values, RecordBytes& out) {
  for (int k = 0; k < kExtraValueCount; ++k) EncodeDouble(values[k], out.data() + 131 + 8 * k);
}

ExtraValueArray GetExtras(const RecordBytes& in) {
  ExtraValueArray values{};
  for (int k = 0; k < kExtraValueCount; ++k) values[k] = DecodeDouble(in.data() + 131 + 8 * k);
  return values;
}

// Closes a descriptor when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now, reporting a failed close (a late write error on some file systems).
  void Close(int line) {
    int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) platform::ThrowErrno(line);
  }

 private:
  int fd_;
};

void WriteAll(int fd, std::string_view bytes, const fs::path& path, int line = kLineWrite) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      platform::ThrowFileErrno(line, path);
    }
    done += static_cast<size_t>(n);
  }
}

}  // namespace

ScoreHeader NewScoreHeader() {
  ScoreHeader header;
  header.WinnerMonth = "00";
  header.WinnerName = kNoPriorWinner;
  header.Reserved.assign(1, ' ');
  return header;
}

void EncodeDouble(double value, uint8_t* out) {
  uint64_t bits = std::bit_cast<uint64_t>(value);
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
}

double DecodeDouble(const uint8_t* in) {
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(in[i]) << (8 * i);
  return std::bit_cast<double>(bits);
}

std::string FitText(std::string_view text, size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

std::string TrimTrailingBlanks(std::string_view text) {
  size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

RecordBytes EncodeHeader(const ScoreHeader& h) {
  RecordBytes out{};
  PutText(h.SettingA, 0, 5, out);
  PutRaw(h.Unused5, 5, 5, out);
  PutText(h.DoorText1, 10, 10, out);
  PutText(h.DoorText2, 20, 1, out);
  PutText(h.SettingC, 21, 1, out);
  PutText(h.WinnerMonth, 22, 2, out);
  PutText(h.WinnerName, 24, 25, out);
  PutRaw(h.Unused49, 49, 10, out);
  PutText(h.SettingB, 59, 1, out);
  EncodeDouble(h.WinnerScore, out.data() + 60);
  PutText(h.HeaderDoorName, 68, 8, out);
  PutText(h.WinnerBbs, 76, 35, out);
  PutText(h.Reserved, 111, 1, out);
  PutText(h.DoorText3, 112, 3, out);
  PutRaw(h.Unused115, 115, 16, out);
  PutExtras(h.ExtraValues, out);
  return out;
}

ScoreHeader DecodeHeader(std::string_view record) {
  RecordBytes bytes{};
  std::copy_n(record.data(), std::min(record.size(), bytes.size()),
              reinterpret_cast<char*>(bytes.data()));
  return DecodeHeader(bytes);
}

ScoreHeader DecodeHeader(const RecordBytes& in) {
  ScoreHeader h;
  h.SettingA = GetText(in, 0, 5);
  h.Unused5 = GetText(in, 5, 5);
  h.DoorText1 = GetText(in, 10, 10);
  h.DoorText2 = GetText(in, 20, 1);
  h.SettingC = GetText(in, 21, 1);
  h.WinnerMonth = GetText(in, 22, 2);
  h.WinnerName = GetText(in, 24, 25);
  h.Unused49 = GetText(in, 49, 10);
  h.SettingB = GetText(in, 59, 1);
  h.WinnerScore = DecodeDouble(in.data() + 60);
  h.HeaderDoorName = GetText(in, 68, 8);
  h.WinnerBbs = GetText(in, 76, 35);
  h.Reserved = GetText(in, 111, 1);
  h.DoorText3 = GetText(in, 112, 3);
  h.Unused115 = GetText(in, 115, 16);
  h.ExtraValues = GetExtras(in);
  return h;
}

RecordBytes EncodeRecord(const ScoreRecord& r) {
  RecordBytes out{};
  PutText(r.EntryBbs, 0, 35, out);
  PutText(r.EntryName, 35, 25, out);
  EncodeDouble(r.EntryScore, out.data() + 60);
  PutText(r.EntryStem, 68, 8, out);
  PutText(r.EntryDate, 76, 5, out);
  PutText(r.EntryStatus, 81, 1, out);
  PutText(r.Filler, 82, 49, out);
  PutExtras(r.ExtraValues, out);
  return out;
}

ScoreRecord DecodeRecord(const RecordBytes& in) {
  ScoreRecord r;
  r.EntryBbs = GetText(in, 0, 35);
  r.EntryName = GetText(in, 35, 25);
  r.EntryScore = DecodeDouble(in.data() + 60);
  r.EntryStem = GetText(in, 68, 8);
  r.EntryDate = GetText(in, 76, 5);
  r.EntryStatus = GetText(in, 81, 1);
  r.Filler = GetText(in, 82, 49);
  r.ExtraValues = GetExtras(in);
  return r;
}

ScoreRecordView ViewRecord(std::string_view in) {
  ScoreRecordView v;
  v.EntryBbs = in.substr(0, 35);
  v.EntryName = in.substr(35, 25);
  v.EntryScore = DecodeDouble(reinterpret_cast<const uint8_t*>(in.data()) + 60);
  v.EntryStem = in.substr(68, 8);
  v.EntryDate = in.substr(76, 5);
  v.EntryStatus = in.substr(81, 1);
  return v;
}

ScoreRecordView ViewRecord(const ScoreRecord& r) {
  return ScoreRecordView{r.EntryBbs,  r.EntryName, r.EntryScore,
                         r.EntryStem, r.EntryDate, r.EntryStatus};
}

size_t RecordCount(uint64_t file_size) { return static_cast<size_t>(file_size / kScoreRecordSize); }

std::optional<ScoreFileContents> ParseScoreFile(std::string_view bytes) {
  size_t n = RecordCount(bytes.size());
  if (n == 0) return std::nullopt;
  auto record_at = [&](size_t k) {
    RecordBytes rec;
    std::memcpy(rec.data(), bytes.data() + k * kScoreRecordSize, kScoreRecordSize);
    return rec;
  };
  ScoreFileContents contents;
  contents.Header = DecodeHeader(record_at(0));
  contents.Records.reserve(n - 1);
  for (size_t k = 1; k < n; ++k) contents.Records.push_back(DecodeRecord(record_at(k)));
  return contents;
}

std::string FormatScoreFile(const ScoreFileContents& contents) {
  std::string out;
  out.reserve((contents.Records.size() + 1) * kScoreRecordSize);
  auto append = [&](const RecordBytes& rec) {
    out.append(reinterpret_cast<const char*>(rec.data()), rec.size());
  };
  append(EncodeHeader(contents.Header));
  for (const ScoreRecord& r : contents.Records) append(EncodeRecord(r));
  return out;
}

fs::path ScoreFilePath(const fs::path& dir, std::string_view name) {
  fs::path resolved = platform::ResolvePath(name, dir);
  return resolved.is_absolute() ? resolved : dir / resolved;
}

std::optional<ScoreFileContents> ReadScoreFile(const fs::path& dir, std::string_view name) {
  fs::path path = ScoreFilePath(dir, name);
  Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return std::nullopt;
    platform::ThrowFileErrno(kLineOpen, path);
  }
  std::string bytes;
  char buf[1 << 16];
  for (;;) {
    ssize_t n = read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      platform::ThrowFileErrno(kLineRead, path);
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<size_t>(n));
  }
  std::optional<ScoreFileContents> contents = ParseScoreFile(bytes);
  if (!contents) contents = ScoreFileContents{NewScoreHeader(), {}};
  return contents;
}

void RewriteScoreFile(const fs::path& dir, std::string_view name,
                      const ScoreFileContents& contents) {
  ReplaceFileContents(ScoreFilePath(dir, name), FormatScoreFile(contents),
                      {kLineOpen, kLineWrite, kLineRename});
}

void ReplaceFileContents(const fs::path& path, std::string_view bytes,
                         const ReplaceErrorLines& lines) {
  // The new contents go to a scratch file that then replaces the old one in a single rename:
  // a full disk or a crash leaves the previous file whole, never a half-written one. The
  // scratch name starts with "~" so no packet search ("KLUNE0.*") ever picks it up. The
  // rename replaces a symbolic link of that name, never the file it points to.
  ScratchFile scratch = CreateScratchFile(path, lines.open);
  {
    Fd fd(scratch.fd);
    try {
      WriteAll(fd.get(), bytes, scratch.path, lines.write);
      // On the disk before the rename makes it the file: a power cut after the rename then
      // finds the new contents whole, never an empty or short file under the target's name.
      if (fsync(fd.get()) != 0) platform::ThrowFileErrno(lines.write, scratch.path, "fsync ");
      fd.Close(lines.write);
    } catch (...) {
      unlink(scratch.path.c_str());
      throw;
    }
  }
  if (rename(scratch.path.c_str(), path.c_str()) != 0) {
    int err = errno;
    unlink(scratch.path.c_str());
    errno = err;
    platform::ThrowFileErrno(lines.rename, path);
  }
  SyncFolderOf(path);
}

void SyncFolderOf(const fs::path& path) {
  fs::path dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

int RenameNoReplace(const fs::path& from, const fs::path& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without RENAME_NOREPLACE: a hard link never replaces a file either.
  if (link(from.c_str(), to.c_str()) != 0) return errno;
  unlink(from.c_str());
  return 0;
}

ScratchFile CreateScratchFile(const fs::path& target, int error_line) {
  static std::mt19937_64 random{std::random_device{}()};
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0;; ++attempt) {
    std::string tag;
    for (int i = 0; i < 8; ++i) tag += kLetters[random() % (sizeof kLetters - 1)];
    ScratchFile scratch;
    scratch.path = target.parent_path() / ("~" + target.filename().string() + "." + tag + ".tmp");
    do {
      scratch.fd =
          open(scratch.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    } while (scratch.fd < 0 && errno == EINTR);
    if (scratch.fd >= 0) return scratch;
    if (errno != EEXIST || attempt >= 100) platform::ThrowFileErrno(error_line, scratch.path);
  }
}

bool IsScratchFileName(std::string_view name, std::string_view target_prefix) {
  const size_t prefix = 1 + target_prefix.size();
  return name.size() >= prefix + 4 && name[0] == '~' &&
         strncasecmp(name.data() + 1, target_prefix.data(), target_prefix.size()) == 0 &&
         strncasecmp(name.data() + name.size() - 4, ".tmp", 4) == 0;
}

ScoreFileReader::~ScoreFileReader() {
  if (fd_ >= 0) close(fd_);
}

int ScoreFileReader::Open(const fs::path& path) {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  record_count_ = leftover_bytes_ = records_read_ = 0;
  pos_ = end_ = 0;
  error_ = 0;
  int fd;
  do {
    fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno;
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    int err = errno;
    close(fd);
    return err;
  }
  if (!S_ISREG(info.st_mode)) {
    close(fd);
    return ENODEV;
  }
  fd_ = fd;
  record_count_ = scoreboard::RecordCount(static_cast<uint64_t>(info.st_size));
  leftover_bytes_ = static_cast<uint64_t>(info.st_size) % kScoreRecordSize;
  return 0;
}

bool ScoreFileReader::Next(std::string_view& record) {
  // 1024 records a block: a packet of a full table (1000 records) in one read, about 250 KiB
  // of memory for any file at all.
  constexpr size_t kBlockRecords = 1024;
  if (fd_ < 0 || error_ != 0 || records_read_ >= record_count_) return false;
  if (pos_ >= end_) {
    uint64_t left = record_count_ - records_read_;
    size_t want = static_cast<size_t>(std::min<uint64_t>(left, kBlockRecords)) * kScoreRecordSize;
    buffer_.resize(kBlockRecords * kScoreRecordSize);
    size_t got = 0;
    while (got < want) {
      ssize_t n = read(fd_, buffer_.data() + got, want - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error_ = errno;
        return false;
      }
      if (n == 0) break;  // the file shrank since it was opened: its records end here
      got += static_cast<size_t>(n);
    }
    pos_ = 0;
    end_ = got - got % kScoreRecordSize;
    if (end_ == 0) {
      record_count_ = records_read_;
      return false;
    }
  }
  record = std::string_view(buffer_.data() + pos_, kScoreRecordSize);
  pos_ += kScoreRecordSize;
  ++records_read_;
  return true;
}

void WriteScoreRecordAt(const fs::path& dir, std::string_view name, size_t index,
                        const RecordBytes& bytes) {
  if (index < 1)
    throw platform::RuntimeError(platform::DosError::kBadRecordNumber, kLineWrite,
                                 "bad record number");
  fs::path path = ScoreFilePath(dir, name);
  Fd fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
  if (fd.get() < 0) platform::ThrowFileErrno(kLineOpen, path);
  off_t offset = static_cast<off_t>((index - 1) * kScoreRecordSize);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = pwrite(fd.get(), bytes.data() + done, bytes.size() - done,
                       offset + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      platform::ThrowFileErrno(kLineWrite, path);
    }
    done += static_cast<size_t>(n);
  }
  fd.Close(kLineWrite);
}

void CreateScoreFileIfMissing(const fs::path& dir, std::string_view name) {
  fs::path path = ScoreFilePath(dir, name);
  Fd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (fd.get() < 0) {
    if (errno == EEXIST) return;
    platform::ThrowFileErrno(kLineOpen, path);
  }
  RecordBytes header = EncodeHeader(NewScoreHeader());
  WriteAll(fd.get(), std::string(header.begin(), header.end()), path);
  fd.Close(kLineWrite);
}

}  // namespace scoreboard
