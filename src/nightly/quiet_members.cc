/*
 * Keeps the date each member's packet last came in and reports the members that have gone quiet.
 * ParseSeenDates reads the stored text into a map, UpdateSeenDates changes that map in place for
 * tonight and returns the quiet members, and FormatSeenDates writes the map back one member per
 * line. ToDays checks every date, both when the text is read and when nights are counted.
 */
#include "nightly/quiet_members.h"

#include <chrono>
#include <cstdlib>
#include <sstream>

namespace nightly {

namespace {

// Only the exact shape "YYYY-MM-DD" with digits in all eight digit places, naming a real calendar
// day, is accepted; a 30th of February has the right shape but fails date.ok().
bool ToDays(std::string_view text, std::chrono::sys_days& out) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  int y = std::atoi(std::string(text.substr(0, 4)).c_str());
  unsigned m = static_cast<unsigned>(std::atoi(std::string(text.substr(5, 2)).c_str()));
  unsigned d = static_cast<unsigned>(std::atoi(std::string(text.substr(8, 2)).c_str()));
  std::chrono::year_month_day date{std::chrono::year{y}, std::chrono::month{m},
                                   std::chrono::day{d}};
  if (!date.ok()) return false;
  out = std::chrono::sys_days{date};
  return true;
}

}  // namespace

SeenDates ParseSeenDates(std::string_view text) {
  SeenDates seen;
  std::istringstream in{std::string(text)};
  std::string node, date;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::chrono::sys_days days;
    // Only the first two fields are read, so anything after the date is ignored; the node must be
    // three characters, and a later line for the same node replaces an earlier one.
    if (fields >> node >> date && node.size() == 3 && ToDays(date, days)) seen[node] = date;
  }
  return seen;
}

std::string FormatSeenDates(const SeenDates& seen) {
  std::string out;
  // A std::map iterates in key order, so the file always comes out sorted by node.
  for (const auto& [node, date] : seen) out += node + " " + date + "\n";
  return out;
}

int DaysBetween(std::string_view from, std::string_view to) {
  std::chrono::sys_days a, b;
  if (!ToDays(from, a) || !ToDays(to, b)) return 0;
  // The count is negative when `to` comes before `from`; from the 3rd of a month to the 5th gives
  // 2.
  return static_cast<int>((b - a).count());
}

std::vector<QuietMember> UpdateSeenDates(SeenDates& seen, const std::vector<Member>& members,
                                         const std::set<std::string>& taken,
                                         const std::string& today) {
  std::vector<QuietMember> quiet;
  for (const Member& member : members) {
    auto it = seen.find(member.node);
    // A member whose packet came tonight, or one never seen before, gets today's date and is not
    // reported, so a new member's quiet nights are counted from its first night.
    if (taken.count(member.node) != 0 || it == seen.end()) {
      seen[member.node] = today;
      continue;
    }
    int nights = DaysBetween(it->second, today);
    // A count of zero or less is not reported: the same date, a stored date after today, or a
    // `today` that is not a date.
    if (nights >= 1) quiet.push_back({member, nights, it->second});
  }
  return quiet;
}

}  // namespace nightly
