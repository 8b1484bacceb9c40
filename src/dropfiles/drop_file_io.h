#ifndef DROPFILES_DROP_FILE_IO_H_
#define DROPFILES_DROP_FILE_IO_H_

#include <functional>
#include <optional>
#include <string>

#include "dropfiles/drop_file_ui.h"
#include "dropfiles/session_info.h"
#include "platform/clock.h"
#include "platform/errors.h"

// Reading the BBS drop file at start-up and writing it back at exit: the file access around
// the pure Parse/Format functions. Every name goes through platform::ResolvePath, so
// "/BBS/NODE1/DOOR.SYS" finds /bbs/node1/door.sys.
//
// Endings: a run-time failure throws platform::RuntimeError{error number, error-log line}
// (HandleError's work); the quiet ends of start-up throw EndProgram after the DropFileUi has
// shown its message.
namespace dropfiles {

struct DropFileContext {
  DropFileUi& ui;
  platform::LocalTime now;  // the clock at start-up
  // The PCBDAT environment variable ("" when unset): where PCBOARD.DAT is, if not beside
  // PCBOARD.SYS.
  std::string pcbdat;
  // The next line of the open configuration file, nullopt at its end. GTUSER.BBS takes lines
  // 5 (port) and 6 (node) from it. May be empty (no configuration file).
  std::function<std::optional<std::string>()> next_config_line;
};

// The existence check every reader makes: when no file is found at `path`,
// ui.ShowMissingDropFile() and RuntimeError{53 "File not found", label}.
void CheckDropFile(const std::string& path, int label, DropFileUi& ui);

// Chooses the kind from info.DropFilePath (configuration line 1, trimmed and upper-cased by
// start-up) and runs its reader(s) as the kind's row says: SessionInfo filled, DropFileKind set and
// ResolvedDropFilePath naming the file that is written back at exit. An unknown name:
// ui.ShowConfigurationError() and EndProgram.
void ReadDropFile(SessionInfo& info, const DropFileContext& context);

struct WriteBackContext {
  DropFileUi& ui;
  platform::LocalTime now;    // the clock at exit
  int sysop_time_adjust = 0;  // minutes the sysop took away (negative: given)
};

// Writes the drop file back in the format it was read, from SessionInfo with MinutesLeftNow,
// MinutesUsed etc. kept current by the door's time keeping, as the kind's row says. Kinds 1
// and 2 also store the caller's users-file record and PCBOARD.SYS; text files are replaced
// whole, never left half written. Kind 5 and the kinds never written back (GTUSER.BBS,
// DOOR32.SYS) write nothing; kind 0 or an unknown kind shows ui.ShowWriteError() and returns.
// A file that cannot be written throws RuntimeError; the writes after it are not made.
//
// The one exception: the PCBoard users file is never created. When it is gone (deleted while
// the caller played), a new one would be a sparse file whose other records are all NUL bytes,
// which the BBS would read as its users. Its record is then left unwritten, the rest of the
// write-back is done, and the error (53, file not found) is returned for the log.
[[nodiscard]] std::optional<platform::RuntimeError> WriteBackDropFile(
    const SessionInfo& info, const WriteBackContext& context);

}  // namespace dropfiles

#endif  // DROPFILES_DROP_FILE_IO_H_
