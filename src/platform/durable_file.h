#ifndef PLATFORM_DURABLE_FILE_H_
#define PLATFORM_DURABLE_FILE_H_

// The one way a file is written safely: the new bytes go to a scratch file made new beside the
// target, are written whole and flushed to the disk, and the scratch file is renamed into place
// (over the old file, or only where no file has the name); then the folder is flushed, so the
// new name survives a power cut too. A reader sees the old contents or the new, never a part; a
// crash or a full disk leaves the old file whole and no scratch file behind.
//
// Failures are returned, never thrown: a FileStatus says which step failed, on which file, with
// which errno. Each caller turns it into its own report (an error number and a location, a log
// line, an exit code).

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string_view>

#include "platform/unique_fd.h"

namespace platform {

// The steps of a safe write.
enum class FileStep { kNone, kCreate, kWrite, kFlush, kClose, kRename };

// How a step went: `err` is 0, or the errno of the step that failed, `step`, on the file
// `path` (the scratch file; the target for a file rewritten in place or a descriptor closed
// after its rename).
struct FileStatus {
  int err = 0;
  FileStep step = FileStep::kNone;
  std::filesystem::path path;
  bool ok() const { return err == 0; }
};

// How a scratch file beside its target is named. Either way it is created with O_EXCL, so it
// is always a new file, never one somebody placed there nor the target of a symbolic link.
enum class ScratchNaming {
  // "~" + the target's name + "." + eight random capitals or digits + ".tmp", mode 0666 less
  // the umask. No DOS wildcard of the target's own kind ("KLUNE0.*") matches it.
  kTilde,
  // "." + the target's name + "." + six random letters or digits (mkstemp): hidden from a
  // folder listing, mode 0600 until the writer sets it.
  kHidden,
};

// How a scratch file takes its target's name.
enum class Placement {
  kReplace,    // renamed over whatever has the name; a symbolic link is replaced, not followed
  kNoReplace,  // only where nothing has the name: EEXIST otherwise
};

// A scratch file being written. Until it is placed, going out of scope (or Discard) removes it.
class ScratchFile {
 public:
  ScratchFile() = default;
  // A new scratch file for `target` in the target's folder. On failure the result is not
  // open and `status` says why (step kCreate).
  static ScratchFile Create(const std::filesystem::path& target, ScratchNaming naming,
                            FileStatus& status);
  ~ScratchFile();
  ScratchFile(ScratchFile&& other) noexcept;
  ScratchFile& operator=(ScratchFile&& other) noexcept;
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  bool is_open() const { return fd_.get() >= 0; }
  int fd() const { return fd_.get(); }
  const std::filesystem::path& path() const { return path_; }

  // The descriptor stays open until the file has its new name (a lock held on it then marks
  // the scratch file as in use until it is no longer a scratch file).
  void KeepOpenUntilPlaced() { close_after_rename_ = true; }

  // Appends all of `bytes`.
  FileStatus Write(std::string_view bytes);

  // Flushes the file to the disk, closes it, renames it to `target` as `placement` says and
  // flushes the folder. On failure the scratch file is removed (a target left as it was).
  FileStatus Place(const std::filesystem::path& target, Placement placement);

  // Closes and removes the scratch file now.
  void Discard();

  // Hands the descriptor and the file over to the caller, who closes and removes or renames
  // it: nothing is removed at the end of this object's scope.
  int Release();

 private:
  UniqueFd fd_;
  std::filesystem::path path_;
  bool close_after_rename_ = false;
  bool placed_ = false;
};

// How WriteFileDurably writes.
struct DurableWrite {
  ScratchNaming naming = ScratchNaming::kTilde;
  Placement placement = Placement::kReplace;
  // A file replaced keeps its permission bits (and its owner and group where the process may
  // give them); a new file gets 0666 less the umask.
  bool keep_mode = false;
  // The scratch file is locked (a write lock on all of it) until it has its new name; see
  // RemoveDeadScratchFiles.
  bool lock_scratch = false;
  // Where the folder lets no file be created (EACCES, EPERM, EROFS) the target is rewritten in
  // place (RewriteInPlace) instead: not safe from a crash, but what a BBS whose folder is not
  // ours still needs.
  bool in_place_if_folder_refuses = false;
};

// `target` holding `bytes`, written through a scratch file as `how` says.
FileStatus WriteFileDurably(const std::filesystem::path& target, std::string_view bytes,
                            const DurableWrite& how = {});

// Rewrites `target` (created when missing) with `bytes` through its own name: truncated,
// written, flushed to the disk and closed. For a folder where no scratch file can be made.
FileStatus RewriteInPlace(const std::filesystem::path& target, std::string_view bytes);

// Flushes the folder that holds `path` to the disk, so that a rename or a new name in it
// survives a power cut. A folder that cannot be opened is left as it is.
void SyncFolderOf(const std::filesystem::path& path);

// Renames `from` to `to` without ever replacing an existing file; a symbolic link is renamed
// itself. 0, or the errno (EEXIST when `to` exists).
int RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// True when `name` is a kTilde scratch name for a target whose name begins with
// `target_prefix` (letter case ignored), or the fixed "~TARGET.tmp" of older versions.
bool IsTildeScratchName(std::string_view name, std::string_view target_prefix);

// True when `name` is a kHidden scratch name of the file named `file`.
bool IsHiddenScratchName(std::string_view name, std::string_view file);

// Removes the kHidden scratch files of `target` that no live writer holds: regular files,
// unlocked, and at least `min_age` old (a writer locks its file right after making it). Links
// and other files are left as they are.
void RemoveDeadScratchFiles(const std::filesystem::path& target,
                            std::chrono::seconds min_age = std::chrono::seconds(10));

}  // namespace platform

#endif  // PLATFORM_DURABLE_FILE_H_
