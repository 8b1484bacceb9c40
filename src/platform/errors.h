#ifndef PLATFORM_ERRORS_H_
#define PLATFORM_ERRORS_H_

#include <sys/types.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

// A run-time failure of the door: the error number the error log and the sysop see
// (53 "File not found", 61 "Disk Full", ...) and a number naming where it happened.
// Thrown anywhere, turned into HandleError at the top of the program.
class RuntimeError : public std::runtime_error {
 public:
  RuntimeError(int code, int line, const std::string& what = "", std::string path = "")
      : std::runtime_error(what.empty() ? "error " + std::to_string(code) : what),
        code_(code),
        line_(line),
        path_(std::move(path)) {}
  int code() const { return code_; }
  int line() const { return line_; }
  // The file the failure was on, when it was on one ("" otherwise).
  const std::string& path() const { return path_; }

 private:
  int code_;
  int line_;
  std::string path_;
};

// The one place where an errno value becomes the door's error number:
// ENOENT 53, ENOSPC/EDQUOT 61, EACCES/EPERM/EROFS 70, EIO 57, ENOTDIR/ENAMETOOLONG 76,
// EEXIST 58, EBADF 52, EISDIR 75, ENOMEM 7, anything else 57.
int ErrorNumberFromErrno(int err);

// Throws RuntimeError for the current errno at location `line`.
[[noreturn]] void ThrowErrno(int line, const std::string& what = "");

// The same for a failure on the file `path`: the text is `verb` + the path + the cause, and the
// error carries the path, so the sysop is told whose file it is and what its mode is.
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
