#ifndef KLUNE_DOOR_CHECK_H_
#define KLUNE_DOOR_CHECK_H_

// klune-sysop check: looks at a door folder the way the door, SCORLINK and the nightly event
// will use it, and prints every problem with its fix. It reads and changes nothing else: no
// file is created, opened for writing or locked.
//
// What it looks at:
//   - the configuration file line by line: every line there and of its form;
//   - line 1's drop file: of a kind the door knows, readable, its folder writable for the
//     write-back (a file not there yet is the BBS's to write at the call);
//   - the folder and every shared file: present or creatable, owner, group, mode, setgid,
//     writable by the BBS's user and by the group the nightly event runs as;
//   - with inter-BBS play on: the node number, IBBSNode.HUB against it, and the nightly
//     event's command line (a crontab, /etc/crontab, /etc/cron.d, or the league unit's
//     /etc/klune/league-INSTANCE.conf) against the folders it names: spool, log, inbound,
//     outbound and the web folder.

#include <filesystem>
#include <iosfwd>
#include <string>

namespace klune {

struct DoorCheckOptions {
  std::filesystem::path folder = ".";  // the door folder
  std::string config = "KLUNE.CFG";    // in the folder, found whatever its case
  std::string user;                    // the BBS's user; "" for the user running the check
  std::string group;                   // the nightly event's group; "" for the folder's group
  // Where crontabs, /etc/cron.d and /etc/klune are looked for ("/" on a real system).
  std::filesystem::path system_root = "/";
  // The web folder SCORLINK_WEB names for the check itself ("" when unset).
  std::string web_dir;
};

struct DoorCheckResult {
  int problems = 0;
  bool usage_error = false;  // a user or group that does not exist
};

// Prints one line per problem ("problem: ...") followed by its fix ("  fix: ..."), notes for
// what is worth knowing but needs no change ("note: ..."), and a last line with the verdict.
DoorCheckResult CheckDoorFolder(const DoorCheckOptions& options, std::ostream& out);

}  // namespace klune

#endif  // KLUNE_DOOR_CHECK_H_
