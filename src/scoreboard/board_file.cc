/*
 * Opens the score boards' files with POSIX calls and turns every failed call into a thrown error
 * that carries the caller's error_line. BoardPath joins a relative resolved name under the door's
 * directory, and BoardFileExists builds on it. A BoardFile opens in its constructor; a writer then
 * calls LockWhole, Truncate, Write, optionally Sync, and Close, in that order. The destructor
 * releases a lock still held before fd_ gives up the descriptor.
 */
#include "scoreboard/board_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_errors.h"
#include "platform/errors.h"
#include "platform/fd_io.h"
#include "platform/file_lock.h"
#include "platform/path_resolver.h"

namespace scoreboard {

namespace fs = std::filesystem;

fs::path BoardPath(const fs::path& dir, std::string_view name) {
  // An empty resolved name is passed through as it is, so BoardFileExists answers false and the
  // BoardFile constructor throws "empty file name".
  fs::path resolved = platform::ResolvePath(name, dir);
  if (resolved.empty() || resolved.is_absolute()) return resolved;
  return dir / resolved;
}

bool BoardFileExists(const fs::path& dir, std::string_view name) {
  fs::path path = BoardPath(dir, name);
  std::error_code ec;
  // The error_code overload makes a failed stat count as "not there" instead of throwing; a
  // directory also gives false.
  return !path.empty() && fs::is_regular_file(path, ec);
}

BoardFile::BoardFile(const fs::path& path, Mode mode, int error_line)
    : path_(path), error_line_(error_line), read_only_(mode == Mode::kRead) {
  // O_CLOEXEC keeps the descriptor out of programs started with exec. kRead has no O_CREAT, so a
  // missing file fails the open.
  int flags = O_CLOEXEC;
  switch (mode) {
    case Mode::kRead:
      flags |= O_RDONLY;
      break;
    // A file written is never reached through a symbolic link, which could point anywhere.
    case Mode::kReplace:
      flags |= O_WRONLY | O_CREAT | O_NOFOLLOW;
      break;
    case Mode::kAppend:
      flags |= O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW;
      break;
  }
  if (path.empty())
    throw platform::RuntimeError(platform::DosError::kBadFileName, error_line, "empty file name");
  int fd;
  // An open interrupted by a signal is retried; any other failure falls through with errno set.
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) platform::ThrowFileErrno(error_line_, path);
  // fd_ owns the descriptor only from here; a throw above leaves nothing open.
  fd_.Reset(fd);
}

// The lock goes first, then fd_ closes the descriptor.
BoardFile::~BoardFile() { Unlock(); }

void BoardFile::LockWhole(platform::LockWait* wait) {
  if (!platform::TakeFileLock(fd_.get(), read_only_ ? F_RDLCK : F_WRLCK, 0, 0, wait)) {
    // EAGAIN is read as a wait given up and reported as LockTimeout; any other errno is a file
    // error prefixed "lock ".
    if (errno == EAGAIN) throw platform::LockTimeout(path_.filename().string(), error_line_);
    platform::ThrowFileErrno(error_line_, path_, "lock ");
  }
  // Set only after success, so Unlock (and the destructor) never releases a lock that was not
  // taken.
  locked_ = true;
}

void BoardFile::Unlock() {
  // Both Close and the destructor call this, so a second call does nothing.
  if (!locked_) return;
  platform::SetFileLock(fd_.get(), F_UNLCK, 0, 0);
  locked_ = false;
}

void BoardFile::Truncate() {
  int rc;
  do {
    // ftruncate does not move the file offset; a file opened with kReplace is still at offset 0,
    // so the following Write starts at the beginning.
    rc = ::ftruncate(fd_.get(), 0);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) platform::ThrowFileErrno(error_line_, path_);
}

void BoardFile::Write(std::string_view bytes) {
  if (int err = platform::WriteAll(fd_.get(), bytes); err != 0) {
    // WriteAll hands back the error number instead of leaving it in errno, so it is put there for
    // ThrowFileErrno.
    errno = err;
    platform::ThrowFileErrno(error_line_, path_);
  }
}

void BoardFile::Sync() {
  if (::fsync(fd_.get()) != 0) platform::ThrowFileErrno(error_line_, path_, "fsync ");
}

std::string BoardFile::ReadSome(size_t max) {
  // The buffer is sized to max, one read fills part of it, and it is shrunk to the count. A short
  // read may return fewer than max bytes before the end; only 0 at the end gives an empty string.
  std::string out(max, '\0');
  ssize_t n;
  do {
    n = ::read(fd_.get(), out.data(), max);
  } while (n < 0 && errno == EINTR);
  if (n < 0) platform::ThrowFileErrno(error_line_, path_);
  out.resize(static_cast<size_t>(n));
  return out;
}

void BoardFile::Close() {
  Unlock();
  if (int err = fd_.Close(); err != 0) {
    errno = err;
    platform::ThrowFileErrno(error_line_, path_);
  }
}

}  // namespace scoreboard
