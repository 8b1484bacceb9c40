/*
 * Reads and writes the door's files through POSIX descriptors, and turns each failed step into a
 * platform::RuntimeError that carries the caller's label. Every read goes through PreadUpTo, which
 * stops only when the buffer is full or the file ends. Record access turns a record number counted
 * from 1 into the byte offset (number − 1) × size. WriteRecord and ReplaceFile both call
 * CheckWritable before opening anything, so a write-protected file fails before any byte changes.
 * WriteRecord writes in place and fsyncs. ReplaceFile hands the bytes to
 * platform::WriteFileDurably and turns the step it reports back into an error.
 */
#include "dropfiles/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "dropfiles/conversions.h"
#include "platform/dos_errors.h"
#include "platform/durable_file.h"
#include "platform/errors.h"
#include "platform/fd_io.h"
#include "platform/unique_fd.h"

namespace dropfiles {

namespace fs = std::filesystem;

namespace {

// pread may return fewer bytes than asked, so each call reads at offset + got and a short read
// carries on where the last one stopped. EINTR retries. End of file (n == 0) stops the loop, so
// the result is below size only when the file is shorter than offset + size.
size_t PreadUpTo(int fd, char* buf, size_t size, off_t offset, int label) {
  size_t got = 0;
  while (got < size) {
    ssize_t n = ::pread(fd, buf + got, size - got, offset + static_cast<off_t>(got));
    if (n < 0) {
      if (errno == EINTR) continue;
      platform::ThrowErrno(label, "read");
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

// Throws the RuntimeError of a failed file step: the door's error number for `err`, at `label`.
[[noreturn]] void ThrowStep(int label, int err, const std::string& what) {
  // ThrowErrno, as used throughout this file, takes its error from errno, so the saved code is put
  // back into errno first.
  errno = err;
  platform::ThrowErrno(label, what);
}

}  // namespace

std::string ReadFileBytes(const fs::path& path, size_t limit, int label) {
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) platform::ThrowErrno(label, path.string());
  // The full limit is allocated first and then shrunk to what was read: a 10-byte file with limit
  // 4096 gives a 10-byte string.
  std::string bytes(limit, '\0');
  bytes.resize(PreadUpTo(fd.get(), bytes.data(), limit, 0, label));
  return bytes;
}

std::string ReadRecord(const fs::path& path, long number, size_t size, int label) {
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) platform::ThrowErrno(label, path.string());
  // The number is checked only after the open, so a missing file reports the open error rather
  // than a bad record number.
  if (number < 1)
    throw platform::RuntimeError(platform::DosError::kBadRecordNumber, label,
                                 "record number below 1");
  std::string record(size, '\0');
  // Both operands are off_t before the multiply: record 3 of 128-byte records starts at byte 256.
  off_t offset = static_cast<off_t>(number - 1) * static_cast<off_t>(size);
  // A partial record also counts as past the end: 100 bytes left for a 128-byte record throws
  // kBadRecordNumber rather than returning a short string.
  if (PreadUpTo(fd.get(), record.data(), size, offset, label) < size)
    throw platform::RuntimeError(
        platform::DosError::kBadRecordNumber, label,
        "record " + std::to_string(number) + " is past the end of " + path.string());
  return record;
}

void CheckWritable(const fs::path& path, int label) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    // A file that is not there passes, so WriteRecord can still create it with O_CREAT.
    if (errno == ENOENT) return;
    platform::ThrowErrno(label, path.string());
  }
  // The first test rejects a file with no write bit even for root, whose access check alone would
  // pass. faccessat with AT_EACCESS checks the effective ids. Either failure is reported as
  // EACCES.
  if ((st.st_mode & 0222) == 0 || ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
    errno = EACCES;
    platform::ThrowErrno(label, path.string() + " is write-protected");
  }
}

void WriteRecord(const fs::path& path, long number, std::string_view bytes, int label,
                 IfMissing if_missing) {
  if (number < 1)
    throw platform::RuntimeError(platform::DosError::kBadRecordNumber, label,
                                 "record number below 1");
  CheckWritable(path, label);
  // Without O_CREAT, a missing file makes open fail with ENOENT and nothing is created.
  const int create = if_missing == IfMissing::kCreate ? O_CREAT : 0;
  platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | create | O_CLOEXEC, 0666));
  if (fd.get() < 0) platform::ThrowErrno(label, path.string());
  platform::WriteOptions at;
  // The record size is taken from bytes.size(): 128 bytes written as record 2 land at byte 128.
  // There is no O_TRUNC, so the rest of the file stays as it is.
  at.offset = static_cast<off_t>(number - 1) * static_cast<off_t>(bytes.size());
  if (int err = platform::WriteAll(fd.get(), bytes, at); err != 0) ThrowStep(label, err, "write");
  if (::fsync(fd.get()) != 0) platform::ThrowErrno(label, "fsync " + path.string());
  // The descriptor is closed explicitly so that a close error is thrown rather than lost when the
  // UniqueFd is destroyed.
  if (int err = fd.Close(); err != 0) ThrowStep(label, err, "close " + path.string());
}

void ReplaceFile(const fs::path& path, std::string_view bytes, int label) {
  std::error_code ec;
  // weakly_canonical resolves symbolic links so that the link's target is the file replaced; on
  // error the path is used as given.
  fs::path target = fs::weakly_canonical(path, ec);
  if (ec) target = path;
  CheckWritable(target, label);
  platform::RemoveDeadScratchFiles(target);
  platform::DurableWrite how;
  how.naming = platform::ScratchNaming::kHidden;
  how.keep_mode = true;
  how.lock_scratch = true;
  how.in_place_if_folder_refuses = true;
  const platform::FileStatus status = platform::WriteFileDurably(target, bytes, how);
  const std::string on = status.path.string();
  // Each step that WriteFileDurably reports is turned into its own message; kWrite carries only
  // "write", without the path.
  switch (status.step) {
    case platform::FileStep::kNone:
      return;
    case platform::FileStep::kCreate:
      ThrowStep(label, status.err, on);
    case platform::FileStep::kWrite:
      ThrowStep(label, status.err, "write");
    case platform::FileStep::kFlush:
      ThrowStep(label, status.err, "fsync " + on);
    case platform::FileStep::kClose:
      ThrowStep(label, status.err, "close " + on);
    case platform::FileStep::kRename:
      ThrowStep(label, status.err, "rename " + on);
  }
}

}  // namespace dropfiles
