#ifndef TESTING_HELD_FILE_LOCK_H_
#define TESTING_HELD_FILE_LOCK_H_

// A lock another program holds on a file, for tests of what the programs do while they wait.

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>

#include "platform/file_lock.h"

namespace testing_support {

// A lock another program holds on a file: its own open of `path` with an open-file-description
// lock of `type` (F_RDLCK as a reader or a backup takes, F_WRLCK) on `length` bytes at `start`
// (0: to any end), held until Release() or destruction. It excludes the door's locks as another
// process's would, even from inside the test's own process.
class HeldFileLock {
 public:
  HeldFileLock(const std::filesystem::path& path, short type, off_t start = 0, off_t length = 0)
      : start_(start), length_(length) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    held_ = fd_ >= 0 && Set(type);
  }
  ~HeldFileLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  HeldFileLock(const HeldFileLock&) = delete;
  HeldFileLock& operator=(const HeldFileLock&) = delete;

  bool held() const { return held_; }
  void Release() {
    if (held_) Set(F_UNLCK);
    held_ = false;
  }

 private:
  bool Set(short type) { return platform::SetFileLock(fd_, type, start_, length_); }

  int fd_ = -1;
  bool held_ = false;
  off_t start_;
  off_t length_;
};

}  // namespace testing_support

#endif  // TESTING_HELD_FILE_LOCK_H_
