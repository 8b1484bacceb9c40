/*
 * Turns failed system calls into RuntimeError and explains file access for the sysop. The throw
 * helpers keep the errno, its DOS error number and, for files, the path inside the error.
 * FileAccessReport joins the stat details of a file or its folder, named through UserName and
 * GroupName, with the process's effective user and groups.
 */
#include "platform/errors.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace platform {

int ErrorNumberFromErrno(int err) {
  switch (err) {
    case ENOENT:
      return DosError::kFileNotFound;
    case ENOSPC:
    case EDQUOT:
      return DosError::kDiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
      return DosError::kPermissionDenied;
    case EIO:
      return DosError::kDeviceIoError;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return DosError::kPathNotFound;
    case EEXIST:
      return DosError::kFileAlreadyExists;
    case EBADF:
      return DosError::kBadFileNumber;
    case EISDIR:
      return DosError::kPathFileAccessError;
    case ENOMEM:
      return DosError::kOutOfMemory;
    // Any errno not listed, 0 included, is reported as a device I/O error.
    default:
      return DosError::kDeviceIoError;
  }
}

void ThrowFileErrno(int line, const std::filesystem::path& path, std::string_view verb) {
  // Read before the message is built, since the string work may change errno.
  int err = errno;
  throw RuntimeError(ErrorNumberFromErrno(err), line,
                     std::string(verb) + path.string() + ": " + std::strerror(err), path.string(),
                     err);
}

std::string UserName(uid_t uid) {
  const passwd* pw = getpwuid(uid);
  return pw ? pw->pw_name : std::to_string(uid);
}

std::string GroupName(gid_t gid) {
  const group* gr = getgrgid(gid);
  return gr ? gr->gr_name : std::to_string(gid);
}

namespace {

std::string Described(const struct stat& st) {
  char mode[8];
  // Masking with 07777 drops the file-type bits: a regular file with st_mode 0100644 prints as
  // 0644.
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  return "owner " + UserName(st.st_uid) + ", group " + GroupName(st.st_gid) + ", mode " + mode;
}

}  // namespace

std::string FileAccessReport(const std::string& path) {
  std::string report;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) {
    report = path + ": " + Described(st);
  } else {
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A bare name such as KLUNE.USR has no parent, so the current folder is examined instead.
    if (folder.empty()) folder = ".";
    std::error_code ec;
    std::filesystem::path shown = std::filesystem::absolute(folder, ec).lexically_normal();
    // Normalizing /home/bbs/. gives /home/bbs/ with an empty filename; its parent_path /home/bbs
    // drops the trailing separator.
    if (shown.has_parent_path() && shown.filename().empty()) shown = shown.parent_path();
    report = path + " is not there";
    if (stat(folder.c_str(), &st) == 0) {
      report += "; its folder " + (ec ? folder : shown).string() + ": " + Described(st);
    }
  }
  report += "; this program runs as " + UserName(geteuid()) + " (groups " + GroupName(getegid());
  // With size 0, getgroups returns the count, or -1 on failure, which is clamped to an empty list.
  std::vector<gid_t> groups(static_cast<size_t>(std::max(getgroups(0, nullptr), 0)));
  if (!groups.empty() && getgroups(static_cast<int>(groups.size()), groups.data()) > 0) {
    for (gid_t g : groups) {
      if (g != getegid()) report += ", " + GroupName(g);
    }
  }
  return report + ")";
}

void ThrowErrno(int line, const std::string& what) {
  int err = errno;
  throw RuntimeError(ErrorNumberFromErrno(err), line,
                     what.empty() ? std::strerror(err) : what + ": " + std::strerror(err), "", err);
}

}  // namespace platform
