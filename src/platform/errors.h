#ifndef PLATFORM_ERRORS_H_
#define PLATFORM_ERRORS_H_

#include <stdexcept>
#include <string>

namespace platform {

// A run-time failure of the door: the error number the error log and the sysop see
// (53 "File not found", 61 "Disk Full", ...) and a number naming where it happened.
// Thrown anywhere, turned into HandleError at the top of the program.
class RuntimeError : public std::runtime_error {
 public:
  RuntimeError(int code, int line, const std::string& what = "")
      : std::runtime_error(what.empty() ? "error " + std::to_string(code) : what),
        code_(code),
        line_(line) {}
  int code() const { return code_; }
  int line() const { return line_; }

 private:
  int code_;
  int line_;
};

// The one place where an errno value becomes the door's error number:
// ENOENT 53, ENOSPC/EDQUOT 61, EACCES/EPERM/EROFS 70, EIO 57, ENOTDIR/ENAMETOOLONG 76,
// EEXIST 58, EBADF 52, EISDIR 75, ENOMEM 7, anything else 57.
int ErrorNumberFromErrno(int err);

// Throws RuntimeError for the current errno at location `line`.
[[noreturn]] void ThrowErrno(int line, const std::string& what = "");

}  // namespace platform

#endif  // PLATFORM_ERRORS_H_
