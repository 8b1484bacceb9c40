#ifndef NIGHTLY_NIGHTLY_OPTIONS_H_
#define NIGHTLY_NIGHTLY_OPTIONS_H_

// The command line of scorlink-nightly.
//
//   scorlink-nightly --door-dir DIR --inbound DIR --outbound DIR --link ADDR [options]
//
// A node names its one link (the hub) with --link. A hub names each member with
// --member NODE,ADDR,INBOUND: the member's node number as in IBBSNode.HUB and its packet
// names, its FTN address, and the folder binkd puts that link's files in (the last field of
// the member's `node` line in binkd's configuration). A hub packet is taken only from the
// inbound of the member whose node number its name ends with.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace nightly {

struct Member {
  std::string node;     // three characters, as in IBBSNode.HUB
  std::string address;  // zone:net/node[.point][@domain]
  std::filesystem::path inbound;
};

struct Options {
  std::filesystem::path door_dir;
  std::filesystem::path inbound;
  std::filesystem::path outbound;
  std::vector<std::string> links;  // every link, members' addresses included
  std::vector<Member> members;
  bool hub = false;
  std::string door = "KLUNE";      // upper-cased
  std::string config;              // default DOOR.CFG
  std::filesystem::path spool;     // default DOOR-DIR/nightly
  bool spool_named = false;        // --spool given: a link there is the sysop's, resolved
  std::filesystem::path log_file;  // default SPOOL/nightly.log
  bool log_named = false;          // --log given: the sysop's file, written where it points
  std::string scorlink;            // empty: next to this program, else on PATH
  std::string poll_config;         // empty: no poll
  std::string binkd;               // empty: on PATH, else where Debian installs it
  int max_rounds = 10;
  int main_zone = 0;    // the zone --outbound is binkd's outbound of; 0: none known
  int settle_secs = 5;  // a file changed this recently is watched this long before it is taken
};

struct ParsedOptions {
  enum class Kind { kRun, kHelp, kVersion, kError };
  Kind kind = Kind::kError;
  Options options;
  std::string error;  // for kError: what is wrong, without the program's name
};

// Parses argv[1..]. Defaults are filled in (config, spool, log, the main zone from the first
// link); the door folder is checked to exist and made absolute, and so is a --scorlink path
// (SCORLINK runs in the door folder).
ParsedOptions ParseOptions(const std::vector<std::string>& args);

std::string UsageText();

// The text of the 3-character node number of a --member value, or nothing when `value` is
// not of the form NODE,ADDR,INBOUND.
std::optional<Member> ParseMember(const std::string& value);

}  // namespace nightly

#endif  // NIGHTLY_NIGHTLY_OPTIONS_H_
