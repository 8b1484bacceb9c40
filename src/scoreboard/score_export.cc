#include "scoreboard/score_export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <unordered_map>

#include "platform/dos_errors.h"
#include "platform/errors.h"
#include "platform/fd_io.h"
#include "platform/file_lock.h"
#include "platform/path_resolver.h"
#include "platform/unique_fd.h"

namespace scoreboard {

namespace fs = std::filesystem;

namespace {

constexpr int kLineExportOpen = 4301;
constexpr int kLineExportCreate = 4302;
constexpr int kLineExportRead = 4303;
constexpr int kLineExportWrite = 4304;

// Writes the game's new header when `path` does not exist yet. O_EXCL makes one node the
// creator; a node that finds the file created but still empty writes the header itself under
// the lock (the same bytes, so the two writes cannot disagree).
void CreateIfMissing(const fs::path& path) {
  int opened;
  do {
    opened = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (opened < 0 && errno == EINTR);
  if (opened < 0) {
    if (errno == EEXIST) return;
    platform::ThrowFileErrno(kLineExportCreate, path);
  }
  platform::UniqueFd fd(opened);
  RecordBytes header = NewGameScoreHeader();
  const std::string_view record(reinterpret_cast<const char*>(header.data()), header.size());
  if (int err = platform::WriteAll(fd.get(), record); err != 0) {
    errno = err;
    platform::ThrowFileErrno(kLineExportCreate, path);  // fd closes on the way out
  }
  if (int err = fd.Close(); err != 0) {
    errno = err;
    platform::ThrowFileErrno(kLineExportCreate, path);
  }
}

// KLUNE.ISC opened for one export: one descriptor for every read and write, so the whole
// export works on one file even when SCORLINK renames a new file into place meanwhile (the
// export then goes to the replaced file and is lost until the next export, but nothing is
// written into SCORLINK's new file at record numbers taken from the old one). The descriptor
// holds a write lock of the whole file (an open-file-description lock): game nodes exporting
// at once take turns. File systems without such locks leave the export unlocked.
class ExportFile {
 public:
  ExportFile(const fs::path& path, platform::LockWait* wait) : path_(path), wait_(wait) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      CreateIfMissing(path);
      int fd;
      do {
        fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
      } while (fd < 0 && errno == EINTR);
      if (fd < 0 && errno == ENOENT) continue;  // deleted again: create it again
      if (fd < 0) platform::ThrowFileErrno(kLineExportOpen, path);
      fd_.Reset(fd);
      if (!Lock()) return;
      struct stat held {
      }, named{};
      if (::fstat(fd_.get(), &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
          held.st_ino == named.st_ino && held.st_dev == named.st_dev) {
        return;
      }
      fd_.Reset();  // replaced while we waited: lock the file that carries the name now
    }
    throw platform::RuntimeError(platform::DosError::kPathFileAccessError, kLineExportOpen,
                                 "keeps changing: " + path.string());
  }
  ExportFile(const ExportFile&) = delete;
  ExportFile& operator=(const ExportFile&) = delete;

  std::string ReadAll() {
    std::string bytes;
    char buffer[1 << 16];
    for (off_t offset = 0;;) {
      ssize_t n = ::pread(fd_.get(), buffer, sizeof buffer, offset);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) platform::ThrowFileErrno(kLineExportRead, path_);
      if (n == 0) return bytes;
      bytes.append(buffer, static_cast<size_t>(n));
      offset += n;
    }
  }

  // Writes record `index` (1 = the header) in place.
  void WriteRecord(size_t index, const RecordBytes& bytes) {
    WriteRecords(index,
                 std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }

  // Writes whole records from record `index` (1 = the header) on, in place.
  void WriteRecords(size_t index, std::string_view bytes) {
    platform::WriteOptions at;
    at.offset = static_cast<off_t>((index - 1) * kScoreRecordSize);
    if (int err = platform::WriteAll(fd_.get(), bytes, at); err != 0) {
      errno = err;
      platform::ThrowFileErrno(kLineExportWrite, path_);
    }
  }

  void Close() {
    if (int err = fd_.Close(); err != 0) {
      errno = err;
      platform::ThrowFileErrno(kLineExportWrite, path_);
    }
  }

 private:
  // False when the file system has no such locks.
  bool Lock() {
    if (platform::TakeFileLock(fd_.get(), F_WRLCK, 0, 0, wait_)) return true;
    if (errno == EAGAIN) throw platform::LockTimeout(path_.filename().string(), kLineExportOpen);
    if (errno == EINVAL || errno == ENOLCK || errno == EOPNOTSUPP) return false;
    platform::ThrowFileErrno(kLineExportOpen, path_, "lock ");
  }

  fs::path path_;
  platform::LockWait* wait_;
  platform::UniqueFd fd_;  // closing the description releases its lock
};

}  // namespace

RecordBytes NewGameScoreHeader() {
  RecordBytes bytes{};
  auto put = [&](size_t offset, std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) bytes[offset + i] = static_cast<uint8_t>(text[i]);
  };
  put(22, "00");
  put(24, kNoPriorWinner);
  put(76, std::string(35, ' '));
  return bytes;
}

ScoreRecord NewExportRecord(const PlayerEntry& player, std::string_view bbs_name) {
  ScoreRecord record;
  record.EntryBbs = FitText(bbs_name, 35);
  record.EntryName = FitText(player.PlayerName, 25);
  record.EntryScore = player.HiScore;
  record.EntryStem = FitText(kPacketStem, 8);
  record.EntryDate = FitText(std::string_view(player.LastPlayDate).substr(0, 5), 5);
  record.EntryStatus = " ";
  record.Filler = std::string(49, ' ');
  record.ExtraValues = {};
  return record;
}

bool IsRecordOf(const ScoreRecord& record, const PlayerEntry& player, std::string_view bbs_name) {
  return TrimTrailingBlanks(record.EntryName) ==
             TrimTrailingBlanks(std::string_view(player.PlayerName).substr(0, 25)) &&
         TrimTrailingBlanks(record.EntryBbs) == TrimTrailingBlanks(bbs_name.substr(0, 35));
}

ExportCounts ExportToScoreFile(const std::vector<PlayerEntry>& players, std::string_view bbs_name,
                               const fs::path& dir, platform::LockWait* wait) {
  ExportFile file(platform::ResolvePathIn(dir, kLocalScoreFile), wait);
  std::string bytes = file.ReadAll();
  if (RecordCount(bytes.size()) == 0) {  // empty, or cut short inside the header
    RecordBytes header = NewGameScoreHeader();
    file.WriteRecord(1, header);
    bytes.assign(header.begin(), header.end());
  }
  ScoreFileContents contents = *ParseScoreFile(bytes);
  std::vector<ScoreRecord>& records = contents.Records;  // record k + 2 of the file is records[k]
  // The first record of each of this BBS's names (IsRecordOf), so that a BBS of many players
  // costs one look-up per player instead of a search of the whole file.
  const std::string bbs = TrimTrailingBlanks(bbs_name.substr(0, 35));
  std::unordered_map<std::string, size_t> ours;
  for (size_t k = 0; k < records.size(); ++k) {
    if (TrimTrailingBlanks(records[k].EntryBbs) == bbs) {
      ours.try_emplace(TrimTrailingBlanks(records[k].EntryName), k);
    }
  }
  std::vector<bool> changed(records.size());
  ExportCounts counts;
  for (const PlayerEntry& player : players) {
    auto [it, added] = ours.try_emplace(
        TrimTrailingBlanks(std::string_view(player.PlayerName).substr(0, 25)), records.size());
    const size_t k = it->second;
    if (!added) {
      ScoreRecord& record = records[k];
      record.EntryScore = player.HiScore;
      record.EntryStatus = " ";
      record.EntryDate = FitText(std::string_view(player.LastPlayDate).substr(0, 5), 5);
      record.EntryBbs = FitText(bbs_name, 35);
      ++counts.updated;
    } else {
      records.push_back(NewExportRecord(player, bbs_name));
      changed.push_back(false);
      ++counts.added;
    }
    changed[k] = true;
  }
  // Each run of changed records goes to the file in one write.
  for (size_t k = 0; k < records.size();) {
    if (!changed[k]) {
      ++k;
      continue;
    }
    const size_t first = k;
    std::string run;
    for (; k < records.size() && changed[k]; ++k) {
      const RecordBytes encoded = EncodeRecord(records[k]);
      run.append(reinterpret_cast<const char*>(encoded.data()), encoded.size());
    }
    file.WriteRecords(first + 2, run);
  }
  file.Close();
  return counts;
}

void ExportScores(hatchway::Door& door, const std::vector<PlayerEntry>& players,
                  const fs::path& dir) {
  door.ShowText(" One Moment Please.... ", {.fg = 15, .bg = 1, .row = 12, .center = true});
  ExportToScoreFile(players, door.info().BbsName, dir, &door.lock_wait());
}

std::string ScoreFileListing(const ScoreFileContents& contents) {
  const ScoreHeader& h = contents.Header;
  std::string out = "WINNER|" + h.WinnerMonth + "|" + TrimTrailingBlanks(h.WinnerName) + "|" +
                    PointsText(h.WinnerScore) + "|" + TrimTrailingBlanks(h.WinnerBbs) + "\n";
  std::vector<std::string> lines;
  for (const ScoreRecord& r : contents.Records) {
    lines.push_back(TrimTrailingBlanks(r.EntryBbs) + "|" + TrimTrailingBlanks(r.EntryName) + "|" +
                    PointsText(r.EntryScore) + "|" + r.EntryDate + "\n");
  }
  std::sort(lines.begin(), lines.end());
  for (const std::string& line : lines) out += line;
  return out;
}

}  // namespace scoreboard
