#ifndef DROPFILES_DROP_FILE_STEPS_H_
#define DROPFILES_DROP_FILE_STEPS_H_

#include <optional>

#include "dropfiles/drop_file_io.h"
#include "dropfiles/session_info.h"
#include "platform/errors.h"

// The kinds that are more than their one text file, read and written back by steps of their
// own (the read_files and write_files columns of the kind table). Each read step sets
// DropFileKind and throws as ReadDropFile does; ReadDropFile then notes the path and refuses a
// damaged session.
namespace dropfiles {

// PCBOARD.SYS, then PCBOARD.DAT and the caller's record of the users file.
void ReadPcboardSysFiles(SessionInfo& info, const DropFileContext& context);
// PCBOARD.SYS beside USERS.SYS, PCBOARD.DAT, the users file, then USERS.SYS.
void ReadUsersSysFiles(SessionInfo& info, const DropFileContext& context);
// The port and node from lines 5 and 6 of the configuration file, then GTUSER.BBS.
void ReadGtUserFiles(SessionInfo& info, const DropFileContext& context);

// The users-file record, then PCBOARD.SYS (WriteBackDropFile tells how failures end).
std::optional<platform::RuntimeError> WritePcboardSysFiles(const SessionInfo& info,
                                                           const WriteBackContext& context);
// The users-file record, PCBOARD.SYS beside USERS.SYS, then USERS.SYS.
std::optional<platform::RuntimeError> WriteUsersSysFiles(const SessionInfo& info,
                                                         const WriteBackContext& context);

}  // namespace dropfiles

#endif  // DROPFILES_DROP_FILE_STEPS_H_
