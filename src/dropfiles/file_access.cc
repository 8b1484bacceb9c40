#include "dropfiles/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <system_error>

#include "dropfiles/conversions.h"
#include "platform/dos_errors.h"
#include "platform/errors.h"
#include "platform/file_lock.h"

namespace dropfiles {

namespace fs = std::filesystem;

namespace {

// Closes a descriptor on every way out of a scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now and reports a failure of the close (a delayed write error shows up there).
  bool Close() {
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

void WriteAll(int fd, std::string_view bytes, int label) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      platform::ThrowErrno(label, "write");
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void PwriteAll(int fd, std::string_view bytes, off_t offset, int label) {
  while (!bytes.empty()) {
    ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      platform::ThrowErrno(label, "write");
    }
    bytes.remove_prefix(static_cast<size_t>(n));
    offset += n;
  }
}

size_t PreadUpTo(int fd, char* buf, size_t size, off_t offset, int label) {
  size_t got = 0;
  while (got < size) {
    ssize_t n = ::pread(fd, buf + got, size - got, offset + static_cast<off_t>(got));
    if (n < 0) {
      if (errno == EINTR) continue;
      platform::ThrowErrno(label, "read");
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

constexpr size_t kScratchSuffix = 6;  // the letters mkstemp puts in place of XXXXXX

// Whether `name` is a scratch name of ReplaceFile for `file`: "." + file + "." + six letters
// or digits.
bool IsScratchNameOf(const std::string& name, const std::string& file) {
  const std::string stem = "." + file + ".";
  if (name.size() != stem.size() + kScratchSuffix || name.compare(0, stem.size(), stem) != 0)
    return false;
  for (size_t i = stem.size(); i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (!std::isalnum(c)) return false;
  }
  return true;
}

}  // namespace

void RemoveDeadScratchFiles(const fs::path& target, std::chrono::seconds min_age) {
  const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  const std::string file = target.filename().string();
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!IsScratchNameOf(name, file)) continue;
    // A link or anything but a regular file is not ours: never followed, never removed.
    Fd fd(::open(it->path().c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // A writer holds a lock on its scratch file until the file is renamed into place; an
    // unlocked one is left by a writer that was killed. A young one may belong to a writer
    // that has just made it and not locked it yet.
    const auto age = std::chrono::system_clock::now() -
                     std::chrono::system_clock::from_time_t(st.st_mtime);
    if (age < min_age) continue;
    if (!platform::SetFileLock(fd.get(), F_WRLCK, 0, 0)) continue;
    ::unlink(it->path().c_str());
  }
}

std::string ReadFileBytes(const fs::path& path, size_t limit, int label) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) platform::ThrowErrno(label, path.string());
  std::string bytes(limit, '\0');
  bytes.resize(PreadUpTo(fd.get(), bytes.data(), limit, 0, label));
  return bytes;
}

std::string ReadRecord(const fs::path& path, long number, size_t size, int label) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) platform::ThrowErrno(label, path.string());
  if (number < 1)
    throw platform::RuntimeError(platform::DosError::kBadRecordNumber, label,
                                 "record number below 1");
  std::string record(size, '\0');
  off_t offset = static_cast<off_t>(number - 1) * static_cast<off_t>(size);
  if (PreadUpTo(fd.get(), record.data(), size, offset, label) < size)
    throw platform::RuntimeError(
        platform::DosError::kBadRecordNumber, label,
        "record " + std::to_string(number) + " is past the end of " + path.string());
  return record;
}

void CheckWritable(const fs::path& path, int label) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return;
    platform::ThrowErrno(label, path.string());
  }
  if ((st.st_mode & 0222) == 0 || ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
    errno = EACCES;
    platform::ThrowErrno(label, path.string() + " is write-protected");
  }
}

void WriteRecord(const fs::path& path, long number, std::string_view bytes, int label,
                 IfMissing if_missing) {
  if (number < 1)
    throw platform::RuntimeError(platform::DosError::kBadRecordNumber, label,
                                 "record number below 1");
  CheckWritable(path, label);
  const int create = if_missing == IfMissing::kCreate ? O_CREAT : 0;
  Fd fd(::open(path.c_str(), O_WRONLY | create | O_CLOEXEC, 0666));
  if (fd.get() < 0) platform::ThrowErrno(label, path.string());
  PwriteAll(fd.get(), bytes, static_cast<off_t>(number - 1) * static_cast<off_t>(bytes.size()),
            label);
  if (::fsync(fd.get()) != 0) platform::ThrowErrno(label, "fsync " + path.string());
  if (!fd.Close()) platform::ThrowErrno(label, "close " + path.string());
}

void ReplaceFile(const fs::path& path, std::string_view bytes, int label) {
  std::error_code ec;
  fs::path target = fs::weakly_canonical(path, ec);
  if (ec) target = path;
  CheckWritable(target, label);
  struct stat st {};
  const bool existed = ::stat(target.c_str(), &st) == 0;

  fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  RemoveDeadScratchFiles(target);
  std::string temp = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  Fd fd(::mkstemp(temp.data()));
  if (fd.get() < 0) {
    if (errno != EACCES && errno != EPERM && errno != EROFS) platform::ThrowErrno(label, temp);
    // A folder we may not create files in, but a file we may write: rewrite it in place.
    Fd in_place(::open(target.c_str(), O_WRONLY | O_TRUNC | O_CREAT | O_CLOEXEC, 0666));
    if (in_place.get() < 0) platform::ThrowErrno(label, target.string());
    WriteAll(in_place.get(), bytes, label);
    if (::fsync(in_place.get()) != 0) platform::ThrowErrno(label, "fsync " + target.string());
    if (!in_place.Close()) platform::ThrowErrno(label, "close " + target.string());
    return;
  }
  try {
    // Held until the file is renamed into place: while it is held, a later writer knows the
    // scratch file is in use (see RemoveDeadScratchFiles).
    platform::SetFileLock(fd.get(), F_WRLCK, 0, 0);
    if (existed) {
      ::fchmod(fd.get(), st.st_mode & 07777);
      if (::fchown(fd.get(), st.st_uid, st.st_gid) != 0) {
        // Only root may hand a file to another owner; the BBS then finds it under ours.
      }
    } else {
      mode_t mask = ::umask(0);
      ::umask(mask);
      ::fchmod(fd.get(), 0666 & ~mask);
    }
    WriteAll(fd.get(), bytes, label);
    if (::fsync(fd.get()) != 0) platform::ThrowErrno(label, "fsync " + temp);
    if (::rename(temp.c_str(), target.c_str()) != 0) platform::ThrowErrno(label, "rename " + temp);
    // Closed after the rename, so the scratch name never stands unlocked while we live.
    if (!fd.Close()) platform::ThrowErrno(label, "close " + target.string());
  } catch (...) {
    ::unlink(temp.c_str());
    throw;
  }
  // Make the rename itself durable.
  Fd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir_fd.get() >= 0) ::fsync(dir_fd.get());
}

}  // namespace dropfiles
