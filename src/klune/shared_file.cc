#include "klune/shared_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_errors.h"
#include "platform/errors.h"
#include "platform/fd_io.h"
#include "platform/file_lock.h"
#include "platform/path_resolver.h"
#include "platform/unique_fd.h"

namespace klune {

namespace {

std::string FileKindText(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a file";
}

// "Path/File access error": what a name that is there but cannot be used as a file is
// reported with (a folder gets the same).
platform::RuntimeError NotAFile(const std::filesystem::path& path, mode_t mode, int line) {
  return platform::RuntimeError(
      platform::DosError::kPathFileAccessError, line,
      path.string() + " is " + FileKindText(mode) + ", not a regular file; it is left as it is",
      path.string());
}

}  // namespace

SharedFile::SharedFile(std::string_view name, int error_line)
    : name_(name), error_line_(error_line) {
  std::filesystem::path path = platform::ResolvePath(name);
  if (path.empty())
    throw platform::RuntimeError(platform::DosError::kBadFileName, error_line, "empty file name");
  int fd;
  do {
    // Never through a symbolic link: whoever can write into the folder must not be able to
    // make the door write over some other file. Opened without waiting, so that a FIFO or a
    // device standing at the name cannot hold the door before it is refused below.
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR);
  // Only a regular file holds records: a FIFO reads as empty and takes no lock, a device
  // node or a socket is no file of the game's at all. Refused with what it is, as a link is.
  struct stat st {};
  if (fd < 0) {
    const int err = errno;
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
      throw NotAFile(path, st.st_mode, error_line);
    }
    errno = err;
    platform::ThrowFileErrno(error_line, path);
  }
  fd_.Reset(fd);
  // A throw from here on closes the descriptor as fd_ is destroyed.
  if (::fstat(fd_.get(), &st) != 0) platform::ThrowFileErrno(error_line, path);
  if (!S_ISREG(st.st_mode)) throw NotAFile(path, st.st_mode, error_line);
  const int flags = ::fcntl(fd_.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd_.get(), F_SETFL, flags & ~O_NONBLOCK);
}

off_t SharedFile::Size() {
  struct stat st {};
  if (::fstat(fd_.get(), &st) != 0) platform::ThrowFileErrno(error_line_, name_);
  return st.st_size;
}

std::string SharedFile::ReadAt(off_t offset, size_t length) {
  std::string out(length, '\0');
  size_t done = 0;
  while (done < length) {
    ssize_t n =
        ::pread(fd_.get(), out.data() + done, length - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) platform::ThrowFileErrno(error_line_, name_);
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  out.resize(done);
  return out;
}

void SharedFile::WriteAt(off_t offset, std::string_view bytes) {
  platform::WriteOptions at;
  at.offset = offset;
  if (int err = platform::WriteAll(fd_.get(), bytes, at); err != 0) {
    errno = err;
    platform::ThrowFileErrno(error_line_, name_);
  }
}

void SharedFile::Truncate(off_t length) {
  int rc;
  do {
    rc = ::ftruncate(fd_.get(), length);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) platform::ThrowFileErrno(error_line_, name_);
}

RangeLock::RangeLock(SharedFile& file, off_t start, off_t length, platform::LockWait* wait,
                     int error_line)
    : start_(start), length_(length) {
  if (!platform::TakeFileLock(file.fd(), F_WRLCK, start, length, wait)) {
    if (errno == EAGAIN) throw platform::LockTimeout(file.name(), error_line);
    platform::ThrowFileErrno(error_line, file.name(), "lock ");
  }
  fd_ = file.fd();
}

RangeLock::~RangeLock() {
  if (fd_ >= 0) platform::SetFileLock(fd_, F_UNLCK, start_, length_);
}

}  // namespace klune
