/*
 * Carries out the nightly event's file work in folders that other users can write. It looks at
 * names with lstat (KindOf, WhatIsThere), renames things aside without replacing anything, reads
 * regular files only through descriptors opened with O_NOFOLLOW and O_NONBLOCK, and makes new
 * files through platform scratch files placed without replacement. NightLog builds on these
 * helpers: the constructor opens or refuses the log, Line stamps each entry and sends it to both
 * the file and the echo stream, Rotate renames an oversized log, and Sync flushes it at the end of
 * a run. Failures travel as errno values, either returned or left in errno.
 */
#include "nightly/spool_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <system_error>

#include "platform/durable_file.h"
#include "platform/fd_io.h"

namespace nightly {

namespace fs = std::filesystem;

Kind KindOf(const fs::path& path) {
  struct stat st {};
  // lstat reports a link as a link. Any failure other than ENOENT gives kOther, so a name that
  // cannot be examined is never taken as missing.
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT ? Kind::kMissing : Kind::kOther;
  if (S_ISLNK(st.st_mode)) return Kind::kLink;
  if (S_ISREG(st.st_mode)) return Kind::kFile;
  if (S_ISDIR(st.st_mode)) return Kind::kFolder;
  return Kind::kOther;
}

std::string WhatIsThere(const fs::path& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) {
    return errno == ENOENT ? "does not exist"
                           : "cannot be looked at (" +
                                 std::error_code(errno, std::generic_category()).message() + ")";
  }
  std::string prefix;
  if (S_ISLNK(st.st_mode)) {
    std::error_code ec;
    // When read_symlink fails, ec is set and the target shows as empty text.
    prefix = "is a symbolic link to " + fs::read_symlink(path, ec).string() + ", which ";
    // stat follows the link and overwrites st, so the checks below describe the link's target.
    if (stat(path.c_str(), &st) != 0) {
      return prefix + (errno == ENOENT
                           ? "does not exist"
                           : "cannot be reached (" +
                                 std::error_code(errno, std::generic_category()).message() + ")");
    }
  }
  if (S_ISDIR(st.st_mode)) return prefix + "is a folder";
  if (S_ISREG(st.st_mode)) return prefix + "is a file, not a folder";
  if (S_ISFIFO(st.st_mode)) return prefix + "is a FIFO, not a folder";
  if (S_ISSOCK(st.st_mode)) return prefix + "is a socket, not a folder";
  // The file types that remain at this point are the character and block devices.
  return prefix + "is a device, not a folder";
}

std::optional<fs::path> RenameAside(const fs::path& path, std::string_view suffix) {
  for (int attempt = 1; attempt <= 100; ++attempt) {
    fs::path to = path;
    // The first attempt uses the suffix alone and later ones add "-2" up to "-100": "x.refused",
    // then "x.refused-2", and so on.
    to += std::string(suffix) + (attempt > 1 ? "-" + std::to_string(attempt) : "");
    int err = platform::RenameNoReplace(path, to);
    if (err == 0) {
      platform::SyncFolderOf(to);
      return to;
    }
    // Only EEXIST moves on to the next name; any other failure stops at once, with errno set.
    if (err != EEXIST) {
      errno = err;
      return std::nullopt;
    }
  }
  // All 100 names were taken.
  errno = EEXIST;
  return std::nullopt;
}

bool EnsureRealFolder(const fs::path& dir, std::string& set_aside) {
  set_aside.clear();
  Kind kind = KindOf(dir);
  if (kind == Kind::kFolder) return true;
  // Anything that is not a real folder, including a link that points to a folder, is moved aside
  // before a folder is created.
  if (kind != Kind::kMissing) {
    std::optional<fs::path> aside = RenameAside(dir, ".refused");
    if (!aside) return false;
    set_aside = aside->string();
  }
  std::error_code ec;
  fs::create_directories(dir, ec);
  // The kind is checked again instead of trusting create_directories, so the result depends on
  // what actually stands at `dir` now.
  if (KindOf(dir) == Kind::kFolder) return true;
  // ec can be clear while something other than a folder stands at `dir`; ENOTDIR reports that
  // case.
  errno = ec ? ec.value() : ENOTDIR;
  return false;
}

UniqueFd OpenRegular(const fs::path& path, struct stat& st) {
  // O_NOFOLLOW makes the open fail on a link, and O_NONBLOCK keeps a FIFO with no writer from
  // blocking the open.
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return fd;
  // fstat on the descriptor checks the very file that was opened, not whatever the name may lead
  // to later.
  if (fstat(fd.get(), &st) != 0) return UniqueFd();
  if (!S_ISREG(st.st_mode)) {
    errno = ENODEV;
    return UniqueFd();
  }
  return fd;
}

std::optional<std::string> ReadSmallFile(const fs::path& path, size_t max_bytes) {
  struct stat st {};
  UniqueFd fd = OpenRegular(path, st);
  if (fd.get() < 0) return std::nullopt;
  std::string bytes;
  char buf[8192];
  for (;;) {
    ssize_t n = read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<size_t>(n));
    // The size is checked after each append, so at most max_bytes plus one 8192-byte buffer is
    // read before giving up.
    if (bytes.size() > max_bytes) {
      errno = EFBIG;
      return std::nullopt;
    }
  }
  return bytes;
}

int CopyIntoNewFile(int src_fd, const fs::path& target, const struct timespec* mtime) {
  platform::FileStatus status;
  platform::ScratchFile scratch =
      platform::ScratchFile::Create(target, platform::ScratchNaming::kTilde, status);
  if (!scratch.is_open()) return status.err;
  // The source is rewound first, so the copy always starts at byte 0 whatever the descriptor's
  // offset was.
  if (lseek(src_fd, 0, SEEK_SET) != 0) return errno;
  char buf[65536];
  for (;;) {
    ssize_t n = read(src_fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    status = scratch.Write(std::string_view(buf, static_cast<size_t>(n)));
    if (!status.ok()) return status.err;
  }
  if (mtime != nullptr) {
    // UTIME_OMIT leaves the access time alone; only the modification time is set. The futimens
    // result is not checked.
    struct timespec times[2] = {{0, UTIME_OMIT}, *mtime};
    futimens(scratch.fd(), times);
  }
  return scratch.Place(target, platform::Placement::kNoReplace).err;
}

std::vector<std::string> NamesIn(const fs::path& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

int PlaceInDoorFolder(const fs::path& from, const fs::path& to) {
  // link() never replaces an existing `to`. EXDEV (different file systems), EPERM and ENOTSUP fall
  // back to a copy; any other error, EEXIST included, is returned as it is.
  if (link(from.c_str(), to.c_str()) != 0) {
    if (errno != EXDEV && errno != EPERM && errno != ENOTSUP) return errno;
    struct stat st {};
    UniqueFd fd = OpenRegular(from, st);
    if (fd.get() < 0) return errno;
    if (int err = CopyIntoNewFile(fd.get(), to, nullptr); err != 0) return err;
  } else {
    platform::SyncFolderOf(to);
  }
  // The source is removed only after the packet exists under its new name, and the unlink result
  // is not checked.
  unlink(from.c_str());
  platform::SyncFolderOf(from);
  return 0;
}

int ReplaceDurably(const fs::path& target, std::string_view bytes) {
  return platform::WriteFileDurably(target, bytes).err;
}

std::string SafeLogText(std::string_view text, size_t max) {
  std::string out;
  out.reserve(std::min(text.size(), max));
  for (char c : text) {
    if (out.size() >= max) break;
    unsigned char u = static_cast<unsigned char>(c);
    // Bytes below 0x20 and DEL become '?', while bytes of 0x80 and above pass through unchanged;
    // "a\tb" becomes "a?b".
    out += (u < 0x20 || u == 0x7f) ? '?' : c;
  }
  return out;
}

NightLog::NightLog(const fs::path& path, std::ostream& echo, bool named)
    : path_(path), echo_(echo), named_(named) {
  if (named_) {
    OpenNamed();
    return;
  }
  std::string note;
  Kind kind = KindOf(path_);
  // A missing name or a regular file is left where it is; O_CREAT in OpenForAppend makes a missing
  // log.
  if (kind == Kind::kLink || kind == Kind::kOther || kind == Kind::kFolder) {
    std::optional<fs::path> aside = RenameAside(path_, ".refused");
    note = "REFUSED the log " + path_.string() + " was not a regular file (a symbolic link?); " +
           (aside ? "set aside as " + aside->string() + "; a new log begins"
                  : "it cannot be set aside, so this run logs to its output only");
  }
  // This runs even when the rename aside failed, and O_NOFOLLOW then keeps the open from going
  // through a link. The note is written after the open, so it reaches the file whenever the file
  // opened.
  fd_.Reset(OpenForAppend(path_));
  if (!note.empty()) Line(note);
  if (fd_.get() < 0) {
    Line("LOG cannot open " + path_.string() + " (" +
         std::error_code(errno, std::generic_category()).message() +
         "); this run logs to its output only");
  }
}

void NightLog::OpenNamed() {
  // The sysop's name for the log is followed wherever it leads; a FIFO without a reader is
  // not waited on.
  int fd = open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int err = errno;
    std::string why = err == ENXIO    ? "a FIFO no process reads"
                      : err == EISDIR ? "a folder"
                                      : std::error_code(err, std::generic_category()).message();
    refused_ = true;
    Line("ERROR the log " + path_.string() + " cannot be written (" + why +
         "); it is left as it is, and this run logs to its output only");
    return;
  }
  int flags = fcntl(fd, F_GETFL);
  // Non-blocking mode is cleared once the file is open, so later writes to a FIFO or device wait
  // instead of failing with EAGAIN.
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  fd_.Reset(fd);
}

int NightLog::OpenForAppend(const fs::path& path) {
  int fd =
      open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd >= 0) {
    struct stat st {};
    // A FIFO or device opened here is closed again and reported as ENODEV.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(fd);
      errno = ENODEV;
      return -1;
    }
  }
  return fd;
}

void NightLog::Rotate() {
  if (fd_.get() < 0) return;
  struct stat open_st {
  }, named_st{};
  // A device or FIFO has no size to grow past and is never renamed.
  if (fstat(fd_.get(), &open_st) != 0 || !S_ISREG(open_st.st_mode) ||
      open_st.st_size <= kMaxLogBytes)
    return;
  // Only the file this log has open is renamed, never what has taken its name since, nor a
  // link the sysop's name leads through (the file it leads to is not this program's to move).
  if (lstat(path_.c_str(), &named_st) != 0 || named_st.st_dev != open_st.st_dev ||
      named_st.st_ino != open_st.st_ino) {
    Line("LOG the log is past " + std::to_string(kMaxLogBytes) +
         " bytes but is not renamed: " + path_.string() + " " +
         (S_ISLNK(named_st.st_mode) ? "is a symbolic link; rotate the file it leads to there"
                                    : "no longer names the file written to"));
    return;
  }
  // The older log is replaced; something else standing in its place is left alone and the
  // next free name taken.
  std::optional<fs::path> old;
  std::string skipped;
  int err = 0;
  // The names tried are ".old", ".old-2" and so on. A regular file already standing there is
  // replaced by rename(), and only the first name that had to be skipped is kept for the message.
  for (int attempt = 1; attempt <= 100 && !old; ++attempt) {
    fs::path candidate = path_;
    candidate += ".old" + (attempt > 1 ? "-" + std::to_string(attempt) : std::string());
    Kind kind = KindOf(candidate);
    if (kind != Kind::kFile && kind != Kind::kMissing) {
      if (skipped.empty()) skipped = candidate.string() + " " + WhatIsThere(candidate);
      continue;
    }
    if (rename(path_.c_str(), candidate.c_str()) == 0) {
      old = candidate;
    } else {
      err = errno;
      break;
    }
  }
  // The log keeps its current descriptor, so this line and those that follow still go to the same
  // oversized file.
  if (!old) {
    Line("LOG the log is past " + std::to_string(kMaxLogBytes) + " bytes but cannot be renamed (" +
         (err != 0 ? std::error_code(err, std::generic_category()).message()
                   : "no free name beside it") +
         (skipped.empty() ? "" : "; " + skipped) + "); it grows on");
    return;
  }
  // The folder is flushed so that the rename itself survives a crash.
  platform::SyncFolderOf(*old);
  const std::string note =
      skipped.empty() ? std::string()
                      : "LOG " + skipped +
                            " (not an older log), so it is left as it is and the older lines go "
                            "to " +
                            old->string();
  int fd = OpenForAppend(path_);
  // fd_ still holds the renamed file, so the run goes on writing to the ".old" name.
  if (fd < 0) {
    const int open_err = errno;
    if (!note.empty()) Line(note);
    Line("LOG cannot begin a new log " + path_.string() + " (" +
         std::error_code(open_err, std::generic_category()).message() + "); this run goes on in " +
         old->string());
    return;
  }
  fd_.Reset(fd);
  // Both notes are written after the switch, so they open the new log.
  if (!note.empty()) Line(note);
  Line("LOG the log grew past its size; the older lines are in " + old->string());
}

NightLog::~NightLog() = default;

void NightLog::Line(std::string_view text) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  // The format gives "YYYY-MM-DD HH:MM:SS " in local time, 20 bytes, which fits in the 32-byte
  // buffer.
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &tm);
  std::string line = stamp + SafeLogText(text, kMaxLineBytes) + "\n";
  // The result of WriteAll is not checked; the echo stream gets the line whether the file write
  // worked or not.
  if (fd_.get() >= 0) platform::WriteAll(fd_.get(), line);
  echo_ << line << std::flush;
}

void NightLog::Sync() {
  // The fsync result is not checked.
  if (fd_.get() >= 0) fsync(fd_.get());
}

}  // namespace nightly
