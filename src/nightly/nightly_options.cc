/*
 * Turns the scorlink-nightly command line into an Options record, or into a verdict of help,
 * version or error. ParseOptions walks the arguments once, putting each value into a local string
 * or straight into Options; ParseMember splits each --member value, which then goes into both the
 * links and members lists. After the walk it checks the required options and numeric ranges, then
 * fills in defaults in a set order: the door name is upper-cased before the config name is built
 * from it, and the spool is made absolute before the log default is derived from it.
 */
#include "nightly/nightly_options.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "nightly/packet_names.h"
#include "scorlink/text_lines.h"

namespace nightly {

namespace fs = std::filesystem;

// One raw string literal whose defaults and exit codes are written by hand, so a change to the
// defaults below or to the run's exit codes must also be made here.
std::string UsageText() {
  return R"(Usage: scorlink-nightly --door-dir DIR --inbound DIR --outbound DIR --link ADDR [options]

  --door-dir DIR     the door's folder, where SCORLINK runs
  --inbound DIR      binkd's inbound folder (complete files only; never its temp-inbound)
  --outbound DIR     binkd's outbound folder of the links' zone
  --link ADDR        FTN address of the other side (zone:net/node[.point]); a hub gives
                     one --link per member node, or better one --member
  --member NODE,ADDR,INBOUND
                     at the hub, one member: its node number (as in IBBSNode.HUB), its FTN
                     address and the inbound folder binkd gives that link alone; its
                     packets are taken only from there, and only with its own node number
  --hub              run SCORLINK as the hub
  --door NAME        the door's short name (default KLUNE)
  --config FILE      the door's configuration file (default NAME.CFG)
  --spool DIR        this command's own folder (default DOOR-DIR/nightly)
  --log FILE         the log (default SPOOL/nightly.log)
  --scorlink PROG    the SCORLINK program (default: scorlink next to this command, or on PATH)
  --poll BINKD-CFG   after attaching, run "binkd -p -q -P LINK... BINKD-CFG" (one -P per
                     link) once to send at once
  --binkd PROG       the binkd program for --poll (default: binkd on PATH, else
                     /usr/sbin/binkd, /usr/local/sbin/binkd or /sbin/binkd)
  --max-rounds N     at most N SCORLINK runs a night when packets queue up (default 10)
  --zone N           the zone whose outbound --outbound is (the zone of binkd's domain line;
                     default: the zone of the first link); a link of another zone is
                     attached in binkd's OUTBOUND.ZZZ beside it
  --settle SECONDS   where it cannot be asked whether a file in an inbound is still open
                     for writing, one changed within this many seconds is watched that long
                     and left for the next run if it changes (default 5)
  --help             this text
  --version          the program's version

Exit codes: 0 done (packets that binkd could not send yet stay attached), 1 the spool or
its lock could not be made, a configuration error (members' inbounds that overlap, a --log
that cannot be written), or run as root in a folder of another user (nothing changed),
2 a wrong option or a missing argument (named on standard error) or SCORLINK did not
complete, 3 another run holds the lock, 4 a packet could not be attached (it stays in the
spool and is attached by the next run), 5 --poll could not run binkd or binkd stopped on an
error of its own (the packets stay attached for the BBS's own binkd), 6 the spool's counter
was damaged (numbering went on from the spool's own files), 7 SCORLINK could not write the
web standings (the night went on).
)";
}

// Splits at the first two commas only, so the inbound may itself contain commas:
// "012,1:2/3,/var/in,b" gives node "012", address "1:2/3" and inbound "/var/in,b". A node that is
// not exactly three characters, or an empty address or inbound, gives nothing.
std::optional<Member> ParseMember(const std::string& value) {
  size_t first = value.find(',');
  if (first == std::string::npos) return std::nullopt;
  size_t second = value.find(',', first + 1);
  if (second == std::string::npos) return std::nullopt;
  Member member;
  member.node = value.substr(0, first);
  member.address = value.substr(first + 1, second - first - 1);
  member.inbound = value.substr(second + 1);
  if (member.node.size() != 3 || member.address.empty() || member.inbound.empty()) {
    return std::nullopt;
  }
  return member;
}

namespace {

// Builds a kError result; callers return it at once, so the options gathered so far are dropped.
ParsedOptions Error(std::string text) {
  ParsedOptions parsed;
  parsed.kind = ParsedOptions::Kind::kError;
  parsed.error = std::move(text);
  return parsed;
}

// Accepts one to six ASCII digits only, so a sign, a space or an empty value fails, and std::stoi
// can neither throw nor overflow on what passes (at most 999999); the unsigned char parameter
// keeps std::isdigit defined for bytes above 127.
bool IsNumber(const std::string& text) {
  return !text.empty() && text.size() <= 6 &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

}  // namespace

// --help and --version win only when met before an error; a repeated value option overwrites the
// earlier value, while --link and --member accumulate.
ParsedOptions ParseOptions(const std::vector<std::string>& args) {
  ParsedOptions parsed;
  Options& o = parsed.options;
  // max_rounds starts as the default's text so that the numeric check below covers the default
  // too; an empty zone or settle means not given.
  std::string door_dir, inbound, outbound, spool, log_file, max_rounds = "10", zone, settle;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-h" || arg == "--help") {
      parsed.kind = ParsedOptions::Kind::kHelp;
      return parsed;
    }
    if (arg == "--version") {
      parsed.kind = ParsedOptions::Kind::kVersion;
      return parsed;
    }
    if (arg == "--hub") {
      o.hub = true;
      continue;
    }
    // Every option that takes a value; an argument that is neither here nor handled above is
    // unknown, so a value option added to the chain below must also be listed here.
    static const char* const kWithValue[] = {"--door-dir",   "--inbound",  "--outbound", "--link",
                                             "--member",     "--door",     "--config",   "--spool",
                                             "--log",        "--scorlink", "--poll",     "--binkd",
                                             "--max-rounds", "--zone",     "--settle"};
    if (std::find(std::begin(kWithValue), std::end(kWithValue), arg) == std::end(kWithValue)) {
      return Error("unknown argument: " + arg);
    }
    if (i + 1 >= args.size()) return Error(arg + " needs a value");
    // The next argument is taken even if it starts with "--", so "--door --hub" makes the door
    // name "--hub".
    const std::string& value = args[++i];
    if (arg == "--door-dir")
      door_dir = value;
    else if (arg == "--inbound")
      inbound = value;
    else if (arg == "--outbound")
      outbound = value;
    else if (arg == "--link")
      o.links.push_back(value);
    else if (arg == "--member") {
      std::optional<Member> member = ParseMember(value);
      if (!member)
        return Error("--member needs NODE,ADDR,INBOUND with a 3-character NODE: " + value);
      // The member's address also goes into links, so --member alone meets the at-least-one-link
      // check.
      o.links.push_back(member->address);
      o.members.push_back(*member);
    } else if (arg == "--door")
      o.door = value;
    else if (arg == "--config")
      o.config = value;
    else if (arg == "--spool")
      spool = value;
    else if (arg == "--log")
      log_file = value;
    else if (arg == "--scorlink")
      o.scorlink = value;
    else if (arg == "--poll")
      o.poll_config = value;
    else if (arg == "--binkd")
      o.binkd = value;
    else if (arg == "--max-rounds")
      max_rounds = value;
    else if (arg == "--zone")
      zone = value;
    else if (arg == "--settle")
      settle = value;
  }
  if (door_dir.empty()) return Error("--door-dir is required");
  if (inbound.empty()) return Error("--inbound is required");
  if (outbound.empty()) return Error("--outbound is required");
  if (o.links.empty()) return Error("at least one --link is required");
  // Checked after the loop, so --hub may come before or after the --member options.
  if (!o.members.empty() && !o.hub) return Error("--member is for the hub (with --hub)");
  std::error_code ec;
  // The error_code overload keeps a permission or I/O failure from throwing; such a failure reads
  // as a missing folder.
  if (!fs::is_directory(door_dir, ec)) return Error("door folder " + door_dir + " does not exist");
  if (!IsNumber(max_rounds)) return Error("--max-rounds needs a number");
  o.max_rounds = std::stoi(max_rounds);
  if (!zone.empty()) {
    // "0" and "40000" pass IsNumber but fail the range check; "2" sets main_zone to 2.
    if (!IsNumber(zone) || std::stoi(zone) < 1 || std::stoi(zone) > 32767) {
      return Error("--zone needs a zone number (1 to 32767)");
    }
    o.main_zone = std::stoi(zone);
  } else {
    // Without --zone, the first link whose address yields a zone sets main_zone; if none does, it
    // stays 0.
    for (const std::string& link : o.links) {
      if (std::optional<int> z = ZoneOf(link)) {
        o.main_zone = *z;
        break;
      }
    }
  }
  if (!settle.empty()) {
    // No lower bound is needed, because IsNumber admits no sign, so the accepted range is 0 to
    // 3600.
    if (!IsNumber(settle) || std::stoi(settle) > 3600) {
      return Error("--settle needs a number of seconds (0 to 3600)");
    }
    o.settle_secs = std::stoi(settle);
  }
  // Upper-cased before the config default is built, so --door klune gives KLUNE.CFG.
  o.door = scorlink::UpperCase(o.door);
  if (o.config.empty()) o.config = o.door + ".CFG";
  o.door_dir = fs::absolute(door_dir, ec);
  o.inbound = inbound;
  o.outbound = outbound;
  // The spool's paths go into binkd's attach lists, which binkd reads from its own folder.
  o.spool = spool.empty() ? o.door_dir / "nightly" : fs::absolute(spool, ec);
  // The log default follows the spool, so --spool /x alone puts the log at /x/nightly.log; a named
  // --log is kept as given, relative or not.
  o.log_file = log_file.empty() ? o.spool / "nightly.log" : fs::path(log_file);
  o.log_named = !log_file.empty();
  o.spool_named = !spool.empty();
  // SCORLINK is started in the door folder, so a path to it is taken from where this runs.
  if (o.scorlink.find('/') != std::string::npos) o.scorlink = fs::absolute(o.scorlink, ec);
  // Reached only when every check has passed.
  parsed.kind = ParsedOptions::Kind::kRun;
  return parsed;
}

}  // namespace nightly
