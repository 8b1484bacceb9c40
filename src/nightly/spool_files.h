#ifndef NIGHTLY_SPOOL_FILES_H_
#define NIGHTLY_SPOOL_FILES_H_

// The nightly event's file layer. Its folders are written by binkd and read by a BBS that may
// run as another user, so every name in them may be hostile: files are opened without
// following a symbolic link and without waiting on a FIFO, only regular files are read, and
// every file is made new under an exclusive scratch name, flushed to the disk and renamed into
// place without replacing anything (or, for a file that is replaced, over the old one), with
// the folder flushed after the rename.

#include <sys/stat.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unique_fd.h"

namespace nightly {

using platform::UniqueFd;

enum class Kind { kMissing, kFile, kFolder, kLink, kOther };
// What is at `path` itself (a symbolic link is a kLink, never what it points to).
Kind KindOf(const std::filesystem::path& path);

// What stands at `path`, for a line that says why it is not the folder it should be:
// "does not exist", "is a symbolic link to T, which does not exist", "is a file, not a folder",
// ... ("is a folder" for a folder, through a link or not).
std::string WhatIsThere(const std::filesystem::path& path);

// Renames `path` (a link is renamed itself) to the first free name of `path` + `suffix`,
// + `suffix` + "-2", ... without replacing anything. The new path, or nothing (errno set).
std::optional<std::filesystem::path> RenameAside(const std::filesystem::path& path,
                                                 std::string_view suffix);

// Makes `dir` a real folder: created (with its parents) when missing; a symbolic link or
// anything else of that name is first renamed aside (+ ".refused"), and `set_aside` tells
// where. False (errno set) when no folder could be made.
bool EnsureRealFolder(const std::filesystem::path& dir, std::string& set_aside);

// Opens a regular file for reading: the descriptor, or -1 with errno ELOOP for a symbolic
// link, ENODEV for anything that is not a regular file, or what open() gave.
UniqueFd OpenRegular(const std::filesystem::path& path, struct stat& st);

// The whole of a small regular file, never through a link; nothing (errno set) when it
// cannot be read or holds more than `max_bytes`.
std::optional<std::string> ReadSmallFile(const std::filesystem::path& path, size_t max_bytes);

// Writes the bytes of `src_fd` (read from its start) into a new file `target`: through an
// exclusive scratch file in the target's folder, flushed, renamed to `target` only if no file
// has that name, folder flushed. `mtime` (when given) becomes the new file's time. 0, or the
// errno of the step that failed (EEXIST: `target` exists and was left alone); nothing of the
// scratch file is left behind on failure.
int CopyIntoNewFile(int src_fd, const std::filesystem::path& target, const struct timespec* mtime);

// The names in `dir` (without "." and ".."), sorted; nothing when it cannot be read.
std::vector<std::string> NamesIn(const std::filesystem::path& dir);

// Moves the queued packet `from` (a regular file of the spool) to `to` in the door folder
// without ever replacing a file there: a second name for the same file where the two folders
// share a file system (so the copy in received/ is not a second copy of its bytes), else a
// copy made new. 0, or the errno (EEXIST: a packet of that name is there already).
int PlaceInDoorFolder(const std::filesystem::path& from, const std::filesystem::path& to);

// Replaces `target` with `bytes` through platform::WriteFileDurably (durably, a link replaced
// and never followed): 0 or the errno of the failed step.
int ReplaceDurably(const std::filesystem::path& target, std::string_view bytes);

// The nightly log: every line with a date and time stamp, written to the log file and to
// `echo` (cron mails what the event printed). The log in the spool (the default) is opened for
// appending without following a link: a symbolic link (or anything else but a regular file) in
// its place is renamed aside and a new log begun, with a line that says so. A log the sysop
// named (`named`) is written where that name leads, a link followed, a device or FIFO written
// to; it is never renamed unless it is a regular file under that very name, and one that
// cannot be written (a folder, a FIFO nobody reads) is refused with an ERROR line, the run
// logging to its output only. Control characters in a line (from names a remote system chose)
// are written as "?", and a line is cut at kMaxLineBytes, so each entry stays one line of
// bounded length. Rotate renames a log grown past kMaxLogBytes to its name + ".old" (replacing
// the older one; when something else stands there, the first of ".old-2", ".old-3", ... that
// is free or an older log) and begins a new one; what keeps it from rotating is said in the log.
class NightLog {
 public:
  static constexpr size_t kMaxLineBytes = 1000;
  static constexpr off_t kMaxLogBytes = 4 << 20;

  NightLog(const std::filesystem::path& path, std::ostream& echo, bool named = false);
  // A log the sysop named could not be opened: the run logs to its output only.
  bool Refused() const { return refused_; }
  ~NightLog();
  NightLog(const NightLog&) = delete;
  NightLog& operator=(const NightLog&) = delete;

  void Line(std::string_view text);
  // Begins a new log when this one has grown past kMaxLogBytes. Only for the run that holds
  // the run lock: another run's log is never renamed under it.
  void Rotate();
  // Flushes the file to the disk (at the end of a run).
  void Sync();

 private:
  // The log opened for appending, never through a link: the descriptor, or -1 (errno set).
  static int OpenForAppend(const std::filesystem::path& path);

  void OpenNamed();

  std::filesystem::path path_;
  std::ostream& echo_;
  bool named_ = false;
  bool refused_ = false;
  UniqueFd fd_;
};

// The line as the log writes it: control characters as "?", at most `max` bytes.
std::string SafeLogText(std::string_view text, size_t max);

}  // namespace nightly

#endif  // NIGHTLY_SPOOL_FILES_H_
