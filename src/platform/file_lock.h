#ifndef PLATFORM_FILE_LOCK_H_
#define PLATFORM_FILE_LOCK_H_

#include <fcntl.h>
#include <sys/types.h>

namespace platform {

// Sets an open-file-description lock (F_OFD_SETLK / F_OFD_SETLKW) of `type` (F_RDLCK, F_WRLCK
// or F_UNLCK) on bytes [start, start + length) of `fd`; a length of 0 reaches to the end of
// the file, however far it grows. These locks belong to the open file, not the process, so
// closing another descriptor of the same file does not drop them. With `wait` the call sleeps
// until the lock is free. Returns false with errno set when the lock cannot be had.
bool SetFileLock(int fd, short type, off_t start, off_t length, bool wait);

}  // namespace platform

#endif  // PLATFORM_FILE_LOCK_H_
