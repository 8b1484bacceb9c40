#ifndef NIGHTLY_NIGHTLY_RUN_H_
#define NIGHTLY_NIGHTLY_RUN_H_

// One night of the league's event at one BBS, between binkd and SCORLINK:
//  1. what binkd has sent since the last night is noticed (SENT / WAITING);
//  2. complete packets are taken from binkd's inbound (at the hub: from each member's own
//     inbound, and only packets that carry that member's node number) into a numbered queue,
//     a copy kept in received/;
//  3. SCORLINK runs in the door's folder, round after round, each round handed the oldest
//     queued packet of each name;
//  4. the packet SCORLINK wrote is copied into the spool for each link and attached to binkd's
//     outbound (a BSO .flo line per packet), optionally sent at once by a binkd poll.
// Nothing is overwritten or dropped: a packet that cannot be taken stays where it was, and
// one that is refused is kept in refused/. Every step leaves a line in the log.

#include <ostream>

#include "nightly/nightly_options.h"

namespace nightly {

enum ExitCode {
  kExitDone = 0,
  kExitUsage = 1,
  kExitScorlinkFailed = 2,
  kExitLocked = 3,
  kExitNotAttached = 4,
  kExitPollFailed = 5,
  kExitRepaired = 6,  // the spool's counter was damaged; numbering went on from its files
  kExitWebNotWritten = 7,  // SCORLINK completed but could not write the web standings
};

// The largest packet taken from the inbound: a header and as many records as SCORLINK takes
// from one packet, plus a part record. A larger one is refused and kept in refused/.
uint64_t MaxPacketBytes();

int RunNightly(const Options& options, std::ostream& out);

}  // namespace nightly

#endif  // NIGHTLY_NIGHTLY_RUN_H_
