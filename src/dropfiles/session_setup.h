#ifndef DROPFILES_SESSION_SETUP_H_
#define DROPFILES_SESSION_SETUP_H_

#include "dropfiles/session_info.h"
#include "platform/clock.h"

namespace dropfiles {

// Local test mode (LOCAL on the command line): the sysop is the caller, 999 minutes, no port,
// both ANSI flags set, logged on `now`, last call today as six digits MMDDYY. DropFileKind
// stays 0, so nothing is written back.
void SetLocalSession(SessionInfo& info, const platform::LocalTime& now);

// The normalisation after ReadDropFile or SetLocalSession: CompleteFirstName; LocalMode 1
// exactly when ConnectBaud is "LOCAL". Neither is a line of a text drop file the door writes
// back, but for SFDOORS.DAT's first name, which its reader completes the same way before it
// notes the lines read (MarkLinesAtStart), so what is written back does not change here.
void FinishSessionInfo(SessionInfo& info);

// An empty FirstName becomes the first word of a CallerName that has a blank.
void CompleteFirstName(SessionInfo& info);

// The BBS handed the caller over on a line of its own (standard input/output, a socket) while
// the drop file says the call is local (COM0, comm type 0; some BBSes write that for every
// network caller): the door serves that line, so the call is not local (LocalMode 0), and a
// caller only a local call made the sysop (DORINFOx.DEF on COM0) is not the sysop. What goes
// back to the BBS does not change.
void TakeCallerOnALine(SessionInfo& info);

}  // namespace dropfiles

#endif  // DROPFILES_SESSION_SETUP_H_
