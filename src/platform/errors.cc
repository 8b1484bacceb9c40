#include "platform/errors.h"

#include <cerrno>
#include <cstring>

namespace platform {

int ErrorNumberFromErrno(int err) {
  switch (err) {
    case ENOENT: return 53;
    case ENOSPC:
    case EDQUOT: return 61;
    case EACCES:
    case EPERM:
    case EROFS: return 70;
    case EIO: return 57;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return 76;
    case EEXIST: return 58;
    case EBADF: return 52;
    case EISDIR: return 75;
    case ENOMEM: return 7;
    default: return 57;
  }
}

void ThrowErrno(int line, const std::string& what) {
  int err = errno;
  throw RuntimeError(ErrorNumberFromErrno(err), line,
                     what.empty() ? std::strerror(err) : what + ": " + std::strerror(err));
}

}  // namespace platform
