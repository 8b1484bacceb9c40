#ifndef PLATFORM_FD_IO_H_
#define PLATFORM_FD_IO_H_

#include <string>
#include <string_view>

namespace platform {

// The bytes received on a caller's descriptor, read a chunk at a time without waiting. Shared
// by every transport that reads a descriptor (standard input, a serial device).
class FdInput {
 public:
  // When everything read so far is taken, reads what is there now. An end of file, EIO or a
  // hang-up sets `lost`.
  void Fill(int fd, bool& lost);
  bool Waiting() const { return pos_ < buffer_.size(); }
  // The next byte, -1 when none is waiting.
  int Take();
  void Clear();

 private:
  std::string buffer_;
  size_t pos_ = 0;
};

// Writes all of `bytes`, waiting up to `stall_millis` whenever the descriptor is full. Returns
// false when the other side has gone: EPIPE, EIO, a stall, a hang-up, or a SIGHUP/SIGTERM.
bool WriteAllOrLose(int fd, std::string_view bytes, int stall_millis);

}  // namespace platform

#endif  // PLATFORM_FD_IO_H_
