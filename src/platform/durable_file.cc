#include "platform/durable_file.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <random>
#include <string>
#include <system_error>

#include "platform/fd_io.h"
#include "platform/file_lock.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr size_t kHiddenSuffix = 6;  // the letters mkstemp puts in place of XXXXXX

FileStatus Failed(FileStep step, const fs::path& path, int err) {
  return FileStatus{err != 0 ? err : EIO, step, path};
}

fs::path FolderOf(const fs::path& path) {
  return path.parent_path().empty() ? fs::path(".") : path.parent_path();
}

// Tries fresh names until one is free (or 100 are taken): `fd` is -1 with errno set on failure.
void CreateTilde(const fs::path& target, fs::path& path, int& fd) {
  static std::mt19937_64 random{std::random_device{}()};
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0;; ++attempt) {
    std::string tag;
    for (int i = 0; i < 8; ++i) tag += kLetters[random() % (sizeof kLetters - 1)];
    path = target.parent_path() / ("~" + target.filename().string() + "." + tag + ".tmp");
    do {
      fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0 || errno != EEXIST || attempt >= 100) return;
  }
}

}  // namespace

ScratchFile ScratchFile::Create(const fs::path& target, ScratchNaming naming, FileStatus& status) {
  ScratchFile scratch;
  int fd = -1;
  if (naming == ScratchNaming::kTilde) {
    CreateTilde(target, scratch.path_, fd);
  } else {
    std::string name = (FolderOf(target) / ("." + target.filename().string() + ".XXXXXX")).string();
    fd = mkostemp(name.data(), O_CLOEXEC);
    scratch.path_ = name;
  }
  if (fd < 0) {
    status = Failed(FileStep::kCreate, scratch.path_, errno);
    scratch.path_.clear();
    return scratch;
  }
  scratch.fd_.Reset(fd);
  status = FileStatus{};
  return scratch;
}

ScratchFile::~ScratchFile() { Discard(); }

ScratchFile::ScratchFile(ScratchFile&& other) noexcept
    : fd_(std::move(other.fd_)),
      path_(std::move(other.path_)),
      close_after_rename_(other.close_after_rename_),
      placed_(other.placed_) {
  other.path_.clear();
}

ScratchFile& ScratchFile::operator=(ScratchFile&& other) noexcept {
  if (this != &other) {
    Discard();
    fd_ = std::move(other.fd_);
    path_ = std::move(other.path_);
    close_after_rename_ = other.close_after_rename_;
    placed_ = other.placed_;
    other.path_.clear();
  }
  return *this;
}

FileStatus ScratchFile::Write(std::string_view bytes) {
  if (int err = WriteAll(fd_.get(), bytes); err != 0) return Failed(FileStep::kWrite, path_, err);
  return FileStatus{};
}

FileStatus ScratchFile::Place(const fs::path& target, Placement placement) {
  // On the disk before the rename makes it the file: a power cut after the rename then finds
  // the new contents whole, never an empty or short file under the target's name.
  FileStatus status;
  if (fsync(fd_.get()) != 0) {
    status = Failed(FileStep::kFlush, path_, errno);
  } else if (!close_after_rename_) {
    if (int err = fd_.Close(); err != 0) status = Failed(FileStep::kClose, path_, err);
  }
  if (status.ok()) {
    int err = 0;
    if (placement == Placement::kReplace) {
      if (rename(path_.c_str(), target.c_str()) != 0) err = errno;
    } else {
      err = RenameNoReplace(path_, target);
    }
    if (err != 0) status = Failed(FileStep::kRename, path_, err);
  }
  if (!status.ok()) {
    Discard();
    return status;
  }
  placed_ = true;
  path_.clear();
  // Closed after the rename where a lock on it says the scratch file is in use: its scratch
  // name never stands unlocked while the writer lives.
  if (fd_.get() >= 0) {
    if (int err = fd_.Close(); err != 0) return Failed(FileStep::kClose, target, err);
  }
  SyncFolderOf(target);
  return FileStatus{};
}

void ScratchFile::Discard() {
  fd_.Reset();
  if (!placed_ && !path_.empty()) {
    const int saved = errno;
    unlink(path_.c_str());
    errno = saved;
  }
  path_.clear();
}

int ScratchFile::Release() {
  path_.clear();
  return fd_.release();
}

FileStatus RewriteInPlace(const fs::path& target, std::string_view bytes) {
  UniqueFd fd(open(target.c_str(), O_WRONLY | O_TRUNC | O_CREAT | O_CLOEXEC, 0666));
  if (fd.get() < 0) return Failed(FileStep::kCreate, target, errno);
  if (int err = WriteAll(fd.get(), bytes); err != 0) return Failed(FileStep::kWrite, target, err);
  if (fsync(fd.get()) != 0) return Failed(FileStep::kFlush, target, errno);
  if (int err = fd.Close(); err != 0) return Failed(FileStep::kClose, target, err);
  return FileStatus{};
}

FileStatus WriteFileDurably(const fs::path& target, std::string_view bytes,
                            const DurableWrite& how) {
  struct stat old {};
  const bool existed = how.keep_mode && stat(target.c_str(), &old) == 0;
  FileStatus status;
  ScratchFile scratch = ScratchFile::Create(target, how.naming, status);
  if (!scratch.is_open()) {
    if (how.in_place_if_folder_refuses &&
        (status.err == EACCES || status.err == EPERM || status.err == EROFS)) {
      // A folder we may not create files in, but a file we may write: rewritten in place.
      return RewriteInPlace(target, bytes);
    }
    return status;
  }
  if (how.lock_scratch) {
    // Held until the file is renamed into place: while it is held, a later writer knows the
    // scratch file is in use (see RemoveDeadScratchFiles).
    SetFileLock(scratch.fd(), F_WRLCK, 0, 0);
    scratch.KeepOpenUntilPlaced();
  }
  if (how.keep_mode) {
    if (existed) {
      fchmod(scratch.fd(), old.st_mode & 07777);
      if (fchown(scratch.fd(), old.st_uid, old.st_gid) != 0) {
        // Only root may hand a file to another owner; the reader then finds it under ours.
      }
    } else {
      const mode_t mask = umask(0);
      umask(mask);
      fchmod(scratch.fd(), 0666 & ~mask);
    }
  }
  status = scratch.Write(bytes);
  if (!status.ok()) return status;  // the scratch file goes with `scratch`
  return scratch.Place(target, how.placement);
}

void SyncFolderOf(const fs::path& path) {
  UniqueFd fd(open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) fsync(fd.get());
}

int RenameNoReplace(const fs::path& from, const fs::path& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without RENAME_NOREPLACE: a hard link never replaces a file either.
  if (link(from.c_str(), to.c_str()) != 0) return errno;
  unlink(from.c_str());
  return 0;
}

bool IsTildeScratchName(std::string_view name, std::string_view target_prefix) {
  const size_t prefix = 1 + target_prefix.size();
  return name.size() >= prefix + 4 && name[0] == '~' &&
         strncasecmp(name.data() + 1, target_prefix.data(), target_prefix.size()) == 0 &&
         strncasecmp(name.data() + name.size() - 4, ".tmp", 4) == 0;
}

bool IsHiddenScratchName(std::string_view name, std::string_view file) {
  const size_t stem = file.size() + 2;  // "." + file + "."
  if (name.size() != stem + kHiddenSuffix || name[0] != '.' ||
      name.substr(1, file.size()) != file || name[stem - 1] != '.') {
    return false;
  }
  for (size_t i = stem; i < name.size(); ++i) {
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

void RemoveDeadScratchFiles(const fs::path& target, std::chrono::seconds min_age) {
  const std::string file = target.filename().string();
  std::error_code ec;
  for (fs::directory_iterator it(FolderOf(target), ec), end; !ec && it != end; it.increment(ec)) {
    if (!IsHiddenScratchName(it->path().filename().string(), file)) continue;
    // A link or anything but a regular file is not ours: never followed, never removed.
    UniqueFd fd(open(it->path().c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // A writer holds a lock on its scratch file until the file is renamed into place; an
    // unlocked one is left by a writer that was killed. A young one may belong to a writer
    // that has just made it and not locked it yet.
    const auto age =
        std::chrono::system_clock::now() - std::chrono::system_clock::from_time_t(st.st_mtime);
    if (age < min_age) continue;
    if (!SetFileLock(fd.get(), F_WRLCK, 0, 0)) continue;
    unlink(it->path().c_str());
  }
}

}  // namespace platform
