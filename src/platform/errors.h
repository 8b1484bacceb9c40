#ifndef PLATFORM_ERRORS_H_
#define PLATFORM_ERRORS_H_

#include <sys/types.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "platform/dos_errors.h"

namespace platform {

// A run-time failure of the door or SCORLINK: the error number the error log and the sysop
// see (DosError::kFileNotFound, ...) and a number naming where it happened, with the errno
// it came from when it came from one. Thrown up to the program's edge (the door's HandleError,
// SCORLINK's run), where it is logged; a caller that goes on after it reads the cause from
// the error itself (sys_errno()), never from the global errno, which the unwinding may have
// changed.
class RuntimeError : public std::runtime_error {
 public:
  RuntimeError(int code, int line, const std::string& what = "", std::string path = "",
               int sys_errno = 0)
      : std::runtime_error(what.empty() ? "error " + std::to_string(code) : what),
        code_(code),
        line_(line),
        sys_errno_(sys_errno),
        path_(std::move(path)) {}
  int code() const { return code_; }
  int line() const { return line_; }
  // The errno of the system call that failed, or 0 when the failure was no system call's
  // (a file too short, a name that is empty, ...).
  int sys_errno() const { return sys_errno_; }
  // The file the failure was on, when it was on one ("" otherwise).
  const std::string& path() const { return path_; }

 private:
  int code_;
  int line_;
  int sys_errno_;
  std::string path_;
};

// The one place where an errno value becomes the door's error number:
// ENOENT kFileNotFound, ENOSPC/EDQUOT kDiskFull, EACCES/EPERM/EROFS kPermissionDenied,
// EIO kDeviceIoError, ENOTDIR/ENAMETOOLONG/ELOOP kPathNotFound, EEXIST kFileAlreadyExists,
// EBADF kBadFileNumber, EISDIR kPathFileAccessError, ENOMEM kOutOfMemory, anything else
// kDeviceIoError.
int ErrorNumberFromErrno(int err);

// Throws RuntimeError for the current errno at location `line`; the error carries the errno.
[[noreturn]] void ThrowErrno(int line, const std::string& what = "");

// The same for a failure on the file `path`: the text is `verb` + the path + the cause, and the
// error carries the path and the errno, so the sysop is told whose file it is and what its
// mode is.
[[noreturn]] void ThrowFileErrno(int line, const std::filesystem::path& path,
                                 std::string_view verb = "");

// A user's or a group's name, or its number when the system has no name for it.
std::string UserName(uid_t uid);
std::string GroupName(gid_t gid);

// For the sysop: what stands between the user this program runs as and `path`: the file's
// owner, group and mode (or, for a file that is not there, its folder's), and this process's
// user and groups. "KLUNE.USR: owner root, group root, mode 0644; this program runs as bbs
// (groups bbs, klune)".
std::string FileAccessReport(const std::string& path);

}  // namespace platform

#endif  // PLATFORM_ERRORS_H_
