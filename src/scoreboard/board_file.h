#ifndef SCOREBOARD_BOARD_FILE_H_
#define SCOREBOARD_BOARD_FILE_H_

// The text files of the score boards (bulletins, hall of fame, copies) as the door opens
// them: names resolved case-blind under the door's directory, whole-file locks between nodes,
// and every failure turned into a platform::RuntimeError.

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/file_lock.h"
#include "platform/unique_fd.h"

namespace scoreboard {

// Where the score boards' files live: `dir` is the door's directory (empty: the current
// directory); relative names resolve against it, absolute ones stay as they are.
std::filesystem::path BoardPath(const std::filesystem::path& dir, std::string_view name);

// True when `name` names an existing file under `dir`.
bool BoardFileExists(const std::filesystem::path& dir, std::string_view name);

// An open file descriptor, closed at the end of its scope.
class BoardFile {
 public:
  enum class Mode {
    kRead,     // existing file, reading
    kReplace,  // created when missing; emptied by Replace(), not by the open itself
    kAppend,   // created when missing; every write goes to the end
  };
  // Opens `path`; a failure throws RuntimeError(errno's number, `error_line`).
  BoardFile(const std::filesystem::path& path, Mode mode, int error_line);
  ~BoardFile();
  BoardFile(const BoardFile&) = delete;
  BoardFile& operator=(const BoardFile&) = delete;

  // Takes a lock of the whole file (a read lock for kRead, else a write lock) held on this
  // open file description, so other nodes' locks exclude it and ours alone release it. While
  // another process holds a lock in the way it waits through `wait` (a PlainLockWait when
  // null); a wait given up throws platform::LockTimeout.
  void LockWhole(platform::LockWait* wait = nullptr);
  void Unlock();

  // Empties the file. For kReplace this comes after LockWhole(): emptying at open time would
  // cut a file that another node is still writing under its lock.
  void Truncate();
  void Write(std::string_view bytes);
  // Flushes what has been written to the disk.
  void Sync();
  // Up to `max` bytes from the current position; empty at the end of the file.
  std::string ReadSome(size_t max);
  // Closes now and reports a failed close.
  void Close();

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  platform::UniqueFd fd_;
  int error_line_;
  bool locked_ = false;
  bool read_only_;
};

}  // namespace scoreboard

#endif  // SCOREBOARD_BOARD_FILE_H_
