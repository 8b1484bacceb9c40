#include "nightly/nightly_run.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "nightly/night.h"
#include "nightly/packet_names.h"
#include "nightly/programs.h"
#include "nightly/quiet_members.h"
#include "nightly/scorlink_output.h"
#include "nightly/spool_files.h"
#include "platform/durable_file.h"
#include "platform/errors.h"
#include "platform/path_resolver.h"
#include "scoreboard/score_file.h"
#include "scorlink/run_log.h"
#include "scorlink/run_state.h"
#include "scorlink/scorlink_run.h"
#include "scorlink/text_lines.h"

namespace nightly {

uint64_t MaxPacketBytes() {
  return (scorlink::kMaxPacketRecords + 1) * scoreboard::kScoreRecordSize +
         scoreboard::kScoreRecordSize - 1;
}

std::string Problem(int err) {
  if (err == ELOOP) return "a symbolic link";
  if (err == ENODEV) return "not a regular file";
  return std::error_code(err, std::generic_category()).message();
}

bool Night::RealFolder(const fs::path& dir) {
  std::string aside;
  bool ok = EnsureRealFolder(dir, aside);
  if (!aside.empty()) {
    log_->Line("REFUSED " + dir.string() + " was not a folder (a symbolic link?); set aside as " +
               aside + ", nothing written through it; a new folder made");
  }
  return ok;
}

// The door's files are found and read as SCORLINK finds them (the same name resolution under
// the door folder), but never through a symbolic link.
void Night::ReadOwnPacketName() {
  scorlink::TextFile config =
      scorlink::ReadTextFile(platform::ResolvePathIn(o_.door_dir, o_.config),
                             /*follow_links=*/false);
  if (!config.Readable) {
    log_->Line("CONFIG cannot read " + o_.config + " in " + o_.door_dir.string() +
               "; SCORLINK will say why");
    return;
  }
  own_packet_ = stem_ + "." + scorlink::LineAt(config.Lines, NodeLineOf(o_.door));
}

void Night::CheckMembers() {
  if (o_.members.empty()) return;
  scorlink::TextFile hub_list =
      scorlink::ReadTextFile(platform::ResolvePathIn(o_.door_dir, scorlink::kHubListName),
                             /*follow_links=*/false);
  if (!hub_list.Readable) return;  // SCORLINK then checks no node number either
  std::set<std::string> listed;
  for (const std::string& line : hub_list.Lines) listed.insert(line.substr(0, 3));
  for (const Member& member : o_.members) {
    if (listed.count(member.node) == 0) {
      log_->Line("CONFIG member " + member.address + " has node number " + member.node +
                 ", which IBBSNode.HUB does not list; SCORLINK skips its packets (Invalid Node "
                 "Number) until the two agree");
    }
  }
}

std::string Night::ScorlinkProgram() const {
  if (!o_.scorlink.empty()) return o_.scorlink;
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && IsExecutable(self.parent_path() / "scorlink"))
    return (self.parent_path() / "scorlink").string();
  std::string found = FindProgram("scorlink", {});
  return found.empty() ? "scorlink" : found;
}

fs::path Night::ScorlinkLogPath() const {
  std::vector<fs::path> found = platform::FindFiles(o_.door_dir, scorlink::kLogName);
  return found.empty() ? o_.door_dir / scorlink::kLogName : found.front();
}

int Night::RunToScreen(const std::vector<std::string>& argv, const fs::path& dir,
                       const fs::path& screen) {
  // Without a scratch file (the folder refuses one) the program still runs, its output lost.
  platform::FileStatus status;
  platform::ScratchFile scratch =
      platform::ScratchFile::Create(screen, platform::ScratchNaming::kTilde, status);
  const int rc = RunProgram(argv, dir, scratch.fd());
  if (scratch.is_open()) scratch.Place(screen, platform::Placement::kReplace);
  return rc;
}

bool Night::RunScorlinkOnce(int round, const fs::path& scorlink_log) {
  fs::path screen = Spool("scorlink.screen");
  std::vector<std::string> argv = {ScorlinkProgram(), o_.door, o_.config};
  if (o_.hub) argv.push_back("HUB");
  const int rc = RunToScreen(argv, o_.door_dir, screen);
  // The exchange completed, only the web standings were not written.
  const int web_not_written = scorlink::ExitCodeFor(scorlink::RunOutcome::kWebNotWritten);
  if (rc == web_not_written) {
    log_->Line("SCORLINK completed but could not write the web standings (exit code " +
               std::to_string(rc) + "); see " + scorlink_log.string());
    if (!web_not_written_told_) {
      std::cerr << "scorlink-nightly: SCORLINK could not write the web standings; see "
                << scorlink_log.string() << "\n";
      web_not_written_told_ = true;
    }
    SetStatus(kExitWebNotWritten);
    return true;
  }
  if (rc != 0) {
    log_->Line("SCORLINK failed with exit code " + std::to_string(rc) + " (round " +
               std::to_string(round) + "); see " + scorlink_log.string() + " and " +
               screen.string() + "; packets not taken stay for the next run");
    return false;
  }
  return true;
}

void Night::KeepTroubledPackets(const std::map<std::string, std::string>& placed,
                                const fs::path& scorlink_log, uint64_t log_from) {
  if (placed.empty()) return;
  struct stat st {};
  UniqueFd fd = OpenRegular(scorlink_log, st);
  if (fd.get() < 0 || static_cast<uint64_t>(st.st_size) <= log_from) return;
  uint64_t length = std::min<uint64_t>(static_cast<uint64_t>(st.st_size) - log_from, 4 << 20);
  std::string text(length, '\0');
  ssize_t n = pread(fd.get(), text.data(), length, static_cast<off_t>(log_from));
  if (n <= 0) return;
  text.resize(static_cast<size_t>(n));
  const std::map<std::string, std::vector<std::string>> trouble = TroubleByPacket(text);
  for (const auto& [upper, queued] : placed) {
    auto it = trouble.find(upper);
    if (it == trouble.end()) continue;
    std::string said = it->second.front();
    for (size_t i = 1; i < it->second.size() && i < 3; ++i) said += "; " + it->second[i];
    fs::path received = Spool("received") / queued;
    if (KindOf(received) == Kind::kFile &&
        platform::RenameNoReplace(received, Spool("refused") / queued) == 0) {
      platform::SyncFolderOf(Spool("refused") / queued);
      log_->Line("KEPT queue/" + queued + ": SCORLINK said \"" + said +
                 "\"; the packet as received is kept in refused/" + queued);
    } else {
      log_->Line("KEPT queue/" + queued + ": SCORLINK said \"" + said +
                 "\"; no copy of it is in received/ (SCORLINK's line above says where it is)");
    }
  }
}

void Night::Rounds() {
  int round = 0;
  for (;;) {
    ++round;
    int placed_count = 0, held = 0;
    std::map<std::string, std::string> placed;  // upper-cased base name -> spool name
    std::set<std::string> used;
    for (const std::string& q : NamesIn(Spool("queue"))) {
      if (!SeqOfSpoolName(q)) continue;
      std::string base = q.substr(q.find('-') + 1);
      if (!IsPacketName(base, stem_)) continue;
      fs::path path = Spool("queue") / q;
      if (KindOf(path) != Kind::kFile) {
        if (platform::RenameNoReplace(path, Spool("refused") / (q + ".refused")) == 0) {
          log_->Line("REFUSED queue/" + q +
                     " is not a regular file (a symbolic link?); not "
                     "followed; kept as refused/" +
                     q + ".refused");
        }
        continue;
      }
      std::string upper = scorlink::UpperCase(base);
      if (used.count(upper) != 0) continue;
      if (!o_.hub && placed_count > 0) break;
      if (!own_packet_.empty() && upper == scorlink::UpperCase(own_packet_)) {
        if (platform::RenameNoReplace(path, Spool("refused") / q) == 0) {
          log_->Line("REFUSED queue/" + q + " carries this BBS's own packet name " + own_packet_ +
                     " (two BBSes with one node number?); kept in refused/");
        }
        continue;
      }
      // A packet of that name in the door folder, in any letter case, is taken first.
      int err = platform::FindFiles(o_.door_dir, base).empty()
                    ? PlaceInDoorFolder(path, o_.door_dir / base)
                    : EEXIST;
      if (err == EEXIST) {
        log_->Line("HELD queue/" + q + ": a " + base +
                   " is already in the door folder (SCORLINK takes that one first)");
        used.insert(upper);
        ++held;
        continue;
      }
      if (err != 0) {
        log_->Line("ERROR cannot place queue/" + q + " in " + o_.door_dir.string() + " (" +
                   Problem(err) + "); it stays queued");
        SetStatus(kExitNotAttached);
        break;
      }
      log_->Line("PLACED queue/" + q + " as " + base + " in the door folder (round " +
                 std::to_string(round) + ")");
      used.insert(upper);
      placed[upper] = q;
      ++placed_count;
    }

    const fs::path scorlink_log = ScorlinkLogPath();
    struct stat log_st {};
    uint64_t log_from =
        lstat(scorlink_log.c_str(), &log_st) == 0 ? static_cast<uint64_t>(log_st.st_size) : 0;
    bool ok = RunScorlinkOnce(round, scorlink_log);
    KeepTroubledPackets(placed, scorlink_log, log_from);
    if (!ok) {
      status_ = kExitScorlinkFailed;  // the night's main failure, over any earlier one
      break;
    }
    scorlink_ok_ = true;
    log_->Line("SCORLINK completed (round " + std::to_string(round) + ", " +
               std::to_string(placed_count) + " packet(s) handed over)");
    // SCORLINK's last screen lines count what it rejected, set aside or skipped.
    if (std::optional<std::string> screen = ReadSmallFile(Spool("scorlink.screen"), 1 << 20)) {
      std::string trouble = TroubleOnScreen(*screen);
      if (!trouble.empty()) log_->Line("TROUBLE round " + std::to_string(round) + ": " + trouble);
    }
    size_t remaining = 0;
    for (const std::string& q : NamesIn(Spool("queue"))) {
      if (SeqOfSpoolName(q) && KindOf(Spool("queue") / q) == Kind::kFile) ++remaining;
    }
    if (remaining == 0) break;
    if (round >= o_.max_rounds) {
      log_->Line("QUEUE " + std::to_string(remaining) +
                 " packet(s) left for the next night after " + std::to_string(round) + " rounds");
      break;
    }
    // Nothing handed over and nothing held back: another round would change nothing.
    if (placed_count == 0 && held == 0) break;
  }
}

namespace {

// "--member NODE,ADDR,INBOUND" as the command line gave it.
std::string MemberOption(const Member& m) {
  return "--member " + m.node + "," + m.address + "," + m.inbound.string();
}

// A folder named on the command line may be a symbolic link the sysop made: when `dir` is a
// link to a real folder, it becomes that folder's real path, and the log line that says so is
// returned ("" when `dir` is left as it is: no link, or one to no folder, which is said where
// the folder is used). Links found inside folders are refused instead.
std::string ResolveNamedLink(const std::string& option, fs::path& dir) {
  if (KindOf(dir) != Kind::kLink) return "";
  std::error_code ec;
  fs::path real = fs::canonical(dir, ec);
  if (ec || KindOf(real) != Kind::kFolder) return "";
  std::string line = "FOLDER " + option + " " + dir.string() +
                     " is a symbolic link; its real path " + real.string() + " is used";
  dir = real;
  return line;
}

}  // namespace

void Night::CheckCommandLine() {
  // Each folder named on the command line is resolved here, once, and its real path used
  // from here on.
  auto resolve = [this](const std::string& option, fs::path& dir) {
    if (std::string line = ResolveNamedLink(option, dir); !line.empty()) log_->Line(line);
  };
  resolve("--inbound", o_.inbound);
  for (Member& member : o_.members) resolve("--member " + member.node, member.inbound);
  outbound_ = o_.outbound;
  resolve("--outbound", outbound_);

  // One link named twice (by --link and --member, or twice by either) is one link: one spool
  // folder, one attach list.
  std::vector<std::string> links;
  for (const std::string& link : o_.links) {
    auto same = std::find_if(links.begin(), links.end(),
                             [&](const std::string& l) { return LinkSlug(l) == LinkSlug(link); });
    if (same == links.end()) {
      links.push_back(link);
    } else {
      log_->Line("CONFIG link " + link + " is named more than once (" + *same +
                 "); it is one link, attached to once");
    }
  }
  o_.links = links;

  // Two links' packets in one folder cannot be told apart: a member's inbound shared with
  // another member, or with binkd's common inbound, is a configuration error, and nothing is
  // taken from that folder until it is mended.
  struct Named {
    std::string option;
    fs::path dir;
  };
  std::vector<Named> inbounds;
  for (size_t i = 0; i < o_.members.size(); ++i) {
    inbounds.push_back({MemberOption(given_.members[i]), o_.members[i].inbound});
  }
  if (!o_.members.empty()) inbounds.push_back({"--inbound " + given_.inbound.string(), o_.inbound});
  auto same_folder = [](const fs::path& a, const fs::path& b) {
    struct stat sa {
    }, sb{};
    if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0) {
      return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    }
    return a.lexically_normal() == b.lexically_normal();
  };
  for (size_t i = 0; i < inbounds.size(); ++i) {
    for (size_t j = i + 1; j < inbounds.size(); ++j) {
      if (!same_folder(inbounds[i].dir, inbounds[j].dir)) continue;
      log_->Line("ERROR " + inbounds[i].option + " and " + inbounds[j].option +
                 " name one inbound folder: whose packet is whose cannot be told there, so "
                 "nothing is taken from it tonight; give each member's link an inbound of its "
                 "own in binkd's configuration and on this command line");
      SetStatus(kExitUsage);
      shared_inbounds_.insert(inbounds[i].dir);
      shared_inbounds_.insert(inbounds[j].dir);
    }
  }
}

int Night::Run() {
  stem_ = o_.door + "0";
  // A --spool the sysop named may be a symbolic link the sysop made (the default one, inside
  // the door folder, is never followed).
  // It is said once the log is open.
  std::string spool_link;
  if (o_.spool_named) {
    spool_link = ResolveNamedLink("--spool", o_.spool);
    if (!spool_link.empty() && !o_.log_named) o_.log_file = o_.spool / o_.log_file.filename();
  }
  std::string spool_aside;
  if (!EnsureRealFolder(o_.spool, spool_aside)) {
    out_ << "scorlink-nightly: cannot create spool folder " << o_.spool.string() << "\n";
    return kExitUsage;
  }
  log_ = std::make_unique<NightLog>(o_.log_file, out_, o_.log_named);
  if (log_->Refused()) SetStatus(kExitUsage);
  if (!spool_link.empty()) log_->Line(spool_link);
  if (!spool_aside.empty()) {
    log_->Line("REFUSED the spool " + o_.spool.string() +
               " was not a folder (a symbolic link?); "
               "set aside as " +
               spool_aside + "; a new folder made");
  }
  // Only one run at a time: a second event started while one runs ends at once.
  fs::path lock_path = Spool(".lock");
  if (Kind kind = KindOf(lock_path); kind != Kind::kFile && kind != Kind::kMissing) {
    std::optional<fs::path> aside = RenameAside(lock_path, ".refused");
    log_->Line("REFUSED " + lock_path.string() + " was not a regular file (a symbolic link?); " +
               (aside ? "set aside as " + aside->string() : "it cannot be set aside"));
  }
  UniqueFd lock(
      open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
  if (lock.get() < 0) {
    log_->Line("ERROR cannot open " + lock_path.string() + " (" + Problem(errno) +
               "); this run ends without change");
    return kExitUsage;
  }
  if (flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    log_->Line("LOCKED another scorlink-nightly run holds " + lock_path.string() +
               "; this run ends without change");
    return kExitLocked;
  }
  log_->Rotate();
  for (const char* sub : {"queue", "received", "refused", "out"}) {
    if (!RealFolder(Spool(sub))) {
      log_->Line("ERROR cannot create " + Spool(sub).string() + " (" + Problem(errno) +
                 "); this run ends without change");
      return kExitUsage;
    }
  }
  // The run's own files are replaced by rename, never written through a name; a link planted
  // in one's place is set aside all the same, so the sysop sees it.
  for (const char* own : {"seq", "scorlink.screen", "binkd.screen", kSeenFileName}) {
    if (Kind kind = KindOf(Spool(own)); kind != Kind::kFile && kind != Kind::kMissing) {
      std::optional<fs::path> aside = RenameAside(Spool(own), ".refused");
      log_->Line("REFUSED " + Spool(own).string() + " was not a regular file (a symbolic link?); " +
                 (aside ? "set aside as " + aside->string() : "it cannot be set aside") +
                 ", nothing written through it");
    }
  }
  std::string links;
  for (const std::string& link : o_.links) links += (links.empty() ? "" : " ") + link;
  log_->Line("START " + ModeWord() + " run of " + o_.door + " in " + o_.door_dir.string() +
             " (links: " + links + ")");
  CheckCommandLine();
  ReadOwnPacketName();
  CheckMembers();
  NoticeSent();
  RenumberStranded();
  TakeFromInbounds();
  NoteQuietMembers();
  PruneReceived();
  Rounds();
  SpoolExport();
  Attach();
  Poll();
  log_->Line("END " + ModeWord() + " run, exit code " + std::to_string(status_));
  log_->Sync();
  return status_;
}

int RunNightly(const Options& options, std::ostream& out) {
  Night night(options, out);
  return night.Run();
}

}  // namespace nightly
