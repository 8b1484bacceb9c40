#ifndef KLUNE_SHARED_FILE_H_
#define KLUNE_SHARED_FILE_H_

// A data file shared by every node of the BBS: opened for reading and writing (created empty
// when missing), with whole-record reads and writes at byte offsets and open-file-description
// locks (fcntl F_OFD_SETLK, tried again while another open holds them) on byte ranges. OFD locks
// belong to this open of the file, so closing some other descriptor of the same file never drops
// them, and two opens in one process exclude each other just as two nodes do.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/file_lock.h"
#include "platform/unique_fd.h"

namespace klune {

class SharedFile {
 public:
  // Opens `name` (found whatever its case on disk) in the current directory; a failure throws
  // platform::RuntimeError with the error number of the cause and `error_line`. A symbolic
  // link (76) and anything else that is not a regular file (75: a FIFO, a device, a socket)
  // are refused that way too, and left as they are.
  SharedFile(std::string_view name, int error_line);
  SharedFile(const SharedFile&) = delete;
  SharedFile& operator=(const SharedFile&) = delete;

  off_t Size();
  // Reads up to `length` bytes at `offset`; fewer at the end of the file.
  std::string ReadAt(off_t offset, size_t length);
  void WriteAt(off_t offset, std::string_view bytes);
  void Truncate(off_t length);
  int fd() const { return fd_.get(); }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  platform::UniqueFd fd_;
  int error_line_;
};

// An exclusive lock of `length` bytes at `start` (length 0: from `start` to any end the file
// may ever have), held until destroyed. While another open of the file holds a lock in the
// way, it waits through `wait` (a PlainLockWait when null); a wait given up throws
// platform::LockTimeout naming the file and `error_line`, with nothing read or written.
class RangeLock {
 public:
  RangeLock(SharedFile& file, off_t start, off_t length, platform::LockWait* wait, int error_line);
  ~RangeLock();
  RangeLock(const RangeLock&) = delete;
  RangeLock& operator=(const RangeLock&) = delete;

 private:
  int fd_ = -1;
  off_t start_;
  off_t length_;
};

}  // namespace klune

#endif  // KLUNE_SHARED_FILE_H_
