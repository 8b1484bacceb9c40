#ifndef PLATFORM_UNIQUE_FD_H_
#define PLATFORM_UNIQUE_FD_H_

#include <unistd.h>

#include <cerrno>

namespace platform {

// The one owner of a descriptor: closed at the end of its scope, or earlier by Close(), which
// reports what the close said (a write error can show up only there on some file systems).
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int get() const { return fd_; }
  // Closes now: 0, or the errno of a failed close. The descriptor is given up either way.
  int Close() {
    const int fd = fd_;
    fd_ = -1;
    if (fd < 0) return EBADF;
    return ::close(fd) == 0 ? 0 : errno;
  }
  // Closes the descriptor held (if any) and takes `fd` in its place.
  void Reset(int fd = -1) {
    if (fd_ >= 0 && fd_ != fd) ::close(fd_);
    fd_ = fd;
  }
  // Hands the descriptor over to the caller, who closes it.
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

}  // namespace platform

#endif  // PLATFORM_UNIQUE_FD_H_
