#ifndef NIGHTLY_QUIET_MEMBERS_H_
#define NIGHTLY_QUIET_MEMBERS_H_

// The hub's memory of when each member's packet last came in, so that a member that has gone
// quiet is named in the log (by address and node number) and the sysop knows whom to ask.
//
// Kept in the spool as one line per member, "NODE YYYY-MM-DD": the date of the last night a
// packet of that member was taken up, or, for a member that has sent none yet, of the first
// night the hub's glue knew it.

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "nightly/nightly_options.h"

namespace nightly {

inline constexpr char kSeenFileName[] = "members.seen";

using SeenDates = std::map<std::string, std::string>;  // node -> YYYY-MM-DD

// Lines of another form are left out.
SeenDates ParseSeenDates(std::string_view text);
std::string FormatSeenDates(const SeenDates& seen);

// Whole days from `from` to `to` (both YYYY-MM-DD); 0 when either is not a date.
int DaysBetween(std::string_view from, std::string_view to);

struct QuietMember {
  Member member;
  int nights = 0;     // nights without a packet
  std::string since;  // the date of the last packet (or of the first night known)
};

// Marks today for the members in `taken` (node numbers whose packet came in tonight), starts
// the count for members not seen before, and returns the members without a packet for a
// night or more, in the order the command line names them.
std::vector<QuietMember> UpdateSeenDates(SeenDates& seen, const std::vector<Member>& members,
                                         const std::set<std::string>& taken,
                                         const std::string& today);

}  // namespace nightly

#endif  // NIGHTLY_QUIET_MEMBERS_H_
