/*
 * Converts score-file records between raw bytes and the ScoreHeader and ScoreRecord structures,
 * and reads and writes whole files or single records. Record 1 of a file is the header and every
 * later record is a ScoreRecord; bytes after the last whole record are dropped when parsing. Text
 * fields are blank-padded or cut by FitText, doubles are stored as eight bytes with the lowest
 * byte first, and header bytes the game does not interpret travel through the Unused fields.
 * ReadScoreFile and RewriteScoreFile handle whole files, ScoreFileReader streams records in
 * blocks, and WriteScoreRecordAt and CreateScoreFileIfMissing write single records in place.
 */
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

#include "platform/dos_errors.h"
#include "platform/durable_file.h"
#include "platform/errors.h"
#include "platform/fd_io.h"
#include "platform/path_resolver.h"
#include "platform/unique_fd.h"

namespace scoreboard {

namespace fs = std::filesystem;

namespace {

// Error locations reported with a RuntimeError from this file.
constexpr int kLineOpen = 4201;
constexpr int kLineRead = 4202;
constexpr int kLineWrite = 4203;
constexpr int kLineRename = 4204;

// FitText cuts or blank-pads to exactly `width` bytes, so the memcpy never reads past `fitted`;
// "ALICE" at width 25 becomes ALICE followed by 20 blanks.
void PutText(std::string_view text, size_t offset, size_t width, RecordBytes& out) {
  std::string fitted = FitText(text, width);
  std::memcpy(out.data() + offset, fitted.data(), width);
}

// Unused header bytes are carried as read; an empty value (a header built in memory) means
// zero bytes, as in a file the game creates.
void PutRaw(std::string_view text, size_t offset, size_t width, RecordBytes& out) {
  // Unlike PutText, this pads with zero bytes rather than blanks; text longer than `width` is cut.
  for (size_t i = 0; i < width; ++i) {
    out[offset + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
  }
}

// Copies the field as stored, trailing blanks and zero bytes included; comparisons trim with
// TrimTrailingBlanks first.
std::string GetText(const RecordBytes& in, size_t offset, size_t width) {
  return std::string(reinterpret_cast<const char*>(in.data()) + offset, width);
}

void PutExtras(const ExtraValueArray& values, RecordBytes& out) {
  // Extra value k fills bytes 131 + 8k through 138 + 8k of the record.
  for (int k = 0; k < kExtraValueCount; ++k) EncodeDouble(values[k], out.data() + 131 + 8 * k);
}

ExtraValueArray GetExtras(const RecordBytes& in) {
  ExtraValueArray values{};
  for (int k = 0; k < kExtraValueCount; ++k) values[k] = DecodeDouble(in.data() + 131 + 8 * k);
  return values;
}

// Throws the RuntimeError of a failed file step at location `line`.
[[noreturn]] void ThrowFileError(int line, const fs::path& path, int err,
                                 std::string_view verb = "") {
  // platform::ThrowFileErrno takes its error from errno, so the saved code is put back first.
  errno = err;
  platform::ThrowFileErrno(line, path, verb);
}

}  // namespace

// Only Reserved is given a byte here; the empty text fields become blanks and the empty Unused
// fields become zero bytes once EncodeHeader writes them.
ScoreHeader NewScoreHeader() {
  ScoreHeader header;
  header.WinnerMonth = "00";
  header.WinnerName = kNoPriorWinner;
  header.Reserved.assign(1, ' ');
  return header;
}

void EncodeDouble(double value, uint8_t* out) {
  // The bit pattern is written lowest byte first, whatever the host byte order; 1.0 (bits
  // 0x3FF0000000000000) becomes 00 00 00 00 00 00 F0 3F.
  uint64_t bits = std::bit_cast<uint64_t>(value);
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
}

double DecodeDouble(const uint8_t* in) {
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(in[i]) << (8 * i);
  return std::bit_cast<double>(bits);
}

std::string FitText(std::string_view text, size_t width) {
  // "BARTHOLOMEW THE MAGNIFICENT" at width 25 gives "BARTHOLOMEW THE MAGNIFICE"; "KLUNE0" at width
  // 8 gives "KLUNE0" and two blanks.
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

std::string TrimTrailingBlanks(std::string_view text) {
  // Only blanks are trimmed, not zero bytes; an all-blank or empty field gives an empty string.
  size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

RecordBytes EncodeHeader(const ScoreHeader& h) {
  // Starts zeroed, so any byte that no field covers stays zero.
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
  // A shorter record is zero-padded and a longer one is cut to one record before decoding.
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
  // Record layout: BBS 0–34, name 35–59, score 60–67, stem 68–75, date 76–80, status 81, filler
  // 82–130, extra values from 131.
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
  // The views point into `in`, which must hold a whole record and outlive the result; the filler
  // and the extra values are not exposed.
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
  // The views point into `r`'s strings and stay valid only while `r` is unchanged.
  return ScoreRecordView{r.EntryBbs,  r.EntryName, r.EntryScore,
                         r.EntryStem, r.EntryDate, r.EntryStatus};
}

// Integer division drops a partial record: 600 bytes with 251-byte records gives 2 records and 98
// leftover bytes.
size_t RecordCount(uint64_t file_size) { return static_cast<size_t>(file_size / kScoreRecordSize); }

std::optional<ScoreFileContents> ParseScoreFile(std::string_view bytes) {
  size_t n = RecordCount(bytes.size());
  // Fewer bytes than one header means there is nothing to parse; callers choose their own
  // fallback.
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
  // The result has no trailing bytes, so the file shrinks to (records + 1) whole records.
  std::string out;
  out.reserve((contents.Records.size() + 1) * kScoreRecordSize);
  auto append = [&](const RecordBytes& rec) {
    out.append(reinterpret_cast<const char*>(rec.data()), rec.size());
  };
  append(EncodeHeader(contents.Header));
  for (const ScoreRecord& r : contents.Records) append(EncodeRecord(r));
  return out;
}

std::optional<ScoreFileContents> ReadScoreFile(const fs::path& dir, std::string_view name) {
  fs::path path = platform::ResolvePathIn(dir, name);
  platform::UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    // A missing file gives nullopt, while every other open failure throws.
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
  // A file too short to hold a header reads as a new header with no records, so the caller cannot
  // tell it from a newly created file.
  if (!contents) contents = ScoreFileContents{NewScoreHeader(), {}};
  return contents;
}

void RewriteScoreFile(const fs::path& dir, std::string_view name,
                      const ScoreFileContents& contents) {
  ReplaceFileContents(platform::ResolvePathIn(dir, name), FormatScoreFile(contents),
                      {kLineOpen, kLineWrite, kLineRename});
}

void ReplaceFileContents(const fs::path& path, std::string_view bytes,
                         const ReplaceErrorLines& lines) {
  // The scratch name starts with "~" so no packet search ("KLUNE0.*") ever picks it up. The
  // rename replaces a symbolic link of that name, never the file it points to.
  const platform::FileStatus status = platform::WriteFileDurably(path, bytes);
  // ThrowFileError is [[noreturn]], so no case falls through; only kNone returns normally, and a
  // close failure is reported without a path.
  switch (status.step) {
    case platform::FileStep::kNone:
      return;
    case platform::FileStep::kCreate:
      ThrowFileError(lines.open, status.path, status.err);
    case platform::FileStep::kWrite:
      ThrowFileError(lines.write, status.path, status.err);
    case platform::FileStep::kFlush:
      ThrowFileError(lines.write, status.path, status.err, "fsync ");
    case platform::FileStep::kClose:
      errno = status.err;
      platform::ThrowErrno(lines.write);
    case platform::FileStep::kRename:
      ThrowFileError(lines.rename, path, status.err);
  }
}

ScratchFile CreateScratchFile(const fs::path& target, int error_line) {
  platform::FileStatus status;
  platform::ScratchFile scratch =
      platform::ScratchFile::Create(target, platform::ScratchNaming::kTilde, status);
  if (!scratch.is_open()) ThrowFileError(error_line, status.path, status.err);
  ScratchFile made;
  made.path = scratch.path();
  // Release hands the descriptor to `made`, so closing it becomes the caller's job.
  made.fd = scratch.Release();
  return made;
}

bool IsScratchFileName(std::string_view name, std::string_view target_prefix) {
  return platform::IsTildeScratchName(name, target_prefix);
}

ScoreFileReader::~ScoreFileReader() = default;

int ScoreFileReader::Open(const fs::path& path) {
  // State is cleared before the open, so after a failed Open, Next returns false.
  fd_.Reset();
  record_count_ = leftover_bytes_ = records_read_ = 0;
  pos_ = end_ = 0;
  error_ = 0;
  int raw;
  do {
    // O_NOFOLLOW refuses a symbolic link at the final component, and O_NONBLOCK keeps the open
    // from waiting on a FIFO before the regular-file check below rejects it.
    raw = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  } while (raw < 0 && errno == EINTR);
  if (raw < 0) return errno;
  platform::UniqueFd fd(raw);
  struct stat info {};
  if (fstat(fd.get(), &info) != 0) return errno;
  // A directory, FIFO or device gives ENODEV rather than an exception.
  if (!S_ISREG(info.st_mode)) return ENODEV;
  fd_ = std::move(fd);
  // The record count is fixed from the size at open time; later growth is not read.
  record_count_ = scoreboard::RecordCount(static_cast<uint64_t>(info.st_size));
  leftover_bytes_ = static_cast<uint64_t>(info.st_size) % kScoreRecordSize;
  return 0;
}

bool ScoreFileReader::Next(std::string_view& record) {
  // 1024 records a block: a packet of a full table (1000 records) in one read, about 250 KiB
  // of memory for any file at all.
  constexpr size_t kBlockRecords = 1024;
  if (fd_.get() < 0 || error_ != 0 || records_read_ >= record_count_) return false;
  if (pos_ >= end_) {
    uint64_t left = record_count_ - records_read_;
    // Only the records still due are requested, at most one block; with 3000 records, the reads
    // ask for 1024, 1024, then 952.
    size_t want = static_cast<size_t>(std::min<uint64_t>(left, kBlockRecords)) * kScoreRecordSize;
    // The buffer always has room for a full block, so it is allocated once; a view returned
    // earlier becomes stale when the next block overwrites the buffer.
    buffer_.resize(kBlockRecords * kScoreRecordSize);
    size_t got = 0;
    while (got < want) {
      ssize_t n = read(fd_.get(), buffer_.data() + got, want - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error_ = errno;
        return false;
      }
      if (n == 0) break;  // the file shrank since it was opened: its records end here
      got += static_cast<size_t>(n);
    }
    pos_ = 0;
    // A short read that ends mid-record keeps only the whole records.
    end_ = got - got % kScoreRecordSize;
    // If no whole record arrived, the count is lowered to what was read, so later calls return
    // false at once.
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
  // Index 1 is the header, so record `index` starts at (index - 1) * kScoreRecordSize; index 3
  // starts at byte 502.
  if (index < 1)
    throw platform::RuntimeError(platform::DosError::kBadRecordNumber, kLineWrite,
                                 "bad record number");
  fs::path path = platform::ResolvePathIn(dir, name);
  // The file is created when missing, and no lock is taken, unlike the export's locked path.
  platform::UniqueFd fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
  if (fd.get() < 0) platform::ThrowFileErrno(kLineOpen, path);
  platform::WriteOptions at;
  at.offset = static_cast<off_t>((index - 1) * kScoreRecordSize);
  const std::string_view record(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (int err = platform::WriteAll(fd.get(), record, at); err != 0) {
    ThrowFileError(kLineWrite, path, err);
  }
  if (int err = fd.Close(); err != 0) {
    errno = err;
    platform::ThrowErrno(kLineWrite);
  }
}

void CreateScoreFileIfMissing(const fs::path& dir, std::string_view name) {
  fs::path path = platform::ResolvePathIn(dir, name);
  // O_EXCL makes only one caller the creator; an existing file is left untouched, whatever it
  // holds.
  platform::UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (fd.get() < 0) {
    if (errno == EEXIST) return;
    platform::ThrowFileErrno(kLineOpen, path);
  }
  // Text fields of this header are blank-padded by EncodeHeader, whereas NewGameScoreHeader leaves
  // the bytes it does not set as zero.
  RecordBytes header = EncodeHeader(NewScoreHeader());
  const std::string_view record(reinterpret_cast<const char*>(header.data()), header.size());
  if (int err = platform::WriteAll(fd.get(), record); err != 0) {
    ThrowFileError(kLineWrite, path, err);
  }
  if (int err = fd.Close(); err != 0) {
    errno = err;
    platform::ThrowErrno(kLineWrite);
  }
}

}  // namespace scoreboard
