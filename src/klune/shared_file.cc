#include "klune/shared_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/errors.h"
#include "platform/file_lock.h"
#include "platform/path_resolver.h"

namespace klune {

SharedFile::SharedFile(std::string_view name, int error_line)
    : name_(name), error_line_(error_line) {
  std::filesystem::path path = platform::ResolvePath(name);
  if (path.empty()) throw platform::RuntimeError(64, error_line, "empty file name");
  do {
    // Never through a symbolic link: whoever can write into the folder must not be able to
    // make the door write over some other file.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) platform::ThrowFileErrno(error_line, path);
}

SharedFile::~SharedFile() {
  if (fd_ >= 0) ::close(fd_);
}

off_t SharedFile::Size() {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) platform::ThrowFileErrno(error_line_, name_);
  return st.st_size;
}

std::string SharedFile::ReadAt(off_t offset, size_t length) {
  std::string out(length, '\0');
  size_t done = 0;
  while (done < length) {
    ssize_t n = ::pread(fd_, out.data() + done, length - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) platform::ThrowFileErrno(error_line_, name_);
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  out.resize(done);
  return out;
}

void SharedFile::WriteAt(off_t offset, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n =
        ::pwrite(fd_, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) platform::ThrowFileErrno(error_line_, name_);
    done += static_cast<size_t>(n);
  }
}

void SharedFile::Truncate(off_t length) {
  int rc;
  do {
    rc = ::ftruncate(fd_, length);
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
