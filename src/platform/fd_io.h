#ifndef PLATFORM_FD_IO_H_
#define PLATFORM_FD_IO_H_

#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/unique_fd.h"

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
  // Throws away what was taken in and what the descriptor held when the call began (never
  // more: a line that keeps sending cannot hold the door here). An end of file or a hang-up
  // seen on the way sets `lost`; a SIGHUP/SIGTERM stops it at once.
  void Discard(int fd, bool& lost);

 private:
  std::string buffer_;
  size_t pos_ = 0;
};

// How WriteAll writes.
struct WriteOptions {
  // Where in the file the bytes go (pwrite, the file position left as it is); -1: at the file
  // position, as write() does.
  off_t offset = -1;
  // send() with MSG_DONTWAIT | MSG_NOSIGNAL instead of write(): a socket written without
  // blocking and without changing its descriptor's flags.
  bool use_send = false;
  // For a descriptor whose writes do not block: how long to wait for room without a single
  // byte taken before giving up (ETIMEDOUT). -1: a full descriptor (EAGAIN) is a failure.
  int stall_millis = -1;
  // A SIGHUP/SIGTERM stops the write (EINTR); waits check for one at least every 200 ms.
  bool stop_on_hangup = false;
};

// The one loop that writes everything: all of `bytes`, going on after a write that was
// interrupted or took only part. 0 when all were written, or the errno of the failure (EIO for
// a write that took nothing).
int WriteAll(int fd, std::string_view bytes, const WriteOptions& options = {});

// Writes all of `bytes` to a descriptor whose writes do not block (O_NONBLOCK, or a socket
// written with `use_send`: send() with MSG_DONTWAIT, which leaves the descriptor's flags
// alone). Whenever the descriptor is full it waits for room, checking for SIGHUP/SIGTERM at
// least every 200 ms. Returns false when the other side has gone: EPIPE, EIO, a hang-up, a
// SIGHUP/SIGTERM, or `stall_millis` without a single byte taken.
bool WriteAllOrLose(int fd, std::string_view bytes, int stall_millis, bool use_send = false);

// The caller's output descriptor as the BBS handed it over (standard output: a socket, a pipe,
// a terminal), written without ever blocking the door. The descriptor's open file description
// is shared with the BBS, so its flags are not changed where that can be avoided:
//  - a socket is written with send(MSG_DONTWAIT);
//  - a pipe or a terminal is opened a second time through /proc/self/fd, giving the door a
//    file description of its own that is made non-blocking;
//  - only when that fails is O_NONBLOCK set on the shared description, and the flags found are
//    put back by Restore() (and the destructor);
//  - a regular file is written as it is (its writes never wait).
class CallerOutput {
 public:
  explicit CallerOutput(int fd);
  ~CallerOutput();
  CallerOutput(const CallerOutput&) = delete;
  CallerOutput& operator=(const CallerOutput&) = delete;

  // See WriteAllOrLose.
  bool Write(std::string_view bytes, int stall_millis);
  // Closes the door's own description and restores any flag changed on the shared one.
  void Restore();

  enum class Method { kSend, kOwnDescription, kSharedFlags, kPlain };
  Method method() const { return method_; }

 private:
  int fd_;        // the BBS's, never closed here
  UniqueFd own_;  // the door's own description (kOwnDescription)
  int write_fd_;  // what Write() writes to: fd_, own_, or -1 once restored
  Method method_ = Method::kPlain;
  int saved_flags_ = -1;
};

}  // namespace platform

#endif  // PLATFORM_FD_IO_H_
