#include "nightly/nightly_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "nightly/packet_names.h"
#include "nightly/quiet_members.h"
#include "nightly/spool_files.h"
#include "platform/errors.h"
#include "platform/path_resolver.h"
#include "scoreboard/score_file.h"
#include "scorlink/run_state.h"

namespace nightly {

namespace fs = std::filesystem;

uint64_t MaxPacketBytes() {
  return (scorlink::kMaxPacketRecords + 1) * scoreboard::kScoreRecordSize +
         scoreboard::kScoreRecordSize - 1;
}

namespace {

constexpr size_t kReceivedKept = 200;

std::string Problem(int err) {
  if (err == ELOOP) return "a symbolic link";
  if (err == ENODEV) return "not a regular file";
  return std::error_code(err, std::generic_category()).message();
}

std::string Today() {
  std::time_t now = std::time(nullptr);
  std::tm tm {};
  localtime_r(&now, &tm);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
  return text;
}

// The names in `dir`, sorted; nothing when it cannot be read.
std::vector<std::string> NamesIn(const fs::path& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// Runs `argv` in `dir` with its output (standard output and error) to `out_fd` and no input:
// its exit code, 127 when it could not be started, 128 + the signal that ended it.
int RunProgram(const std::vector<std::string>& argv, const fs::path& dir, int out_fd) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) return 127;
  if (pid == 0) {
    int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0) dup2(null_fd, 0);
    if (out_fd >= 0) {
      dup2(out_fd, 1);
      dup2(out_fd, 2);
    }
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
    if (argv[0].find('/') != std::string::npos) {
      execv(args[0], args.data());
    } else {
      execvp(args[0], args.data());
    }
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 127;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 127;
}

bool IsExecutable(const fs::path& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// `name` on PATH, then in `also` folders; empty when none has it.
std::string FindProgram(const std::string& name, const std::vector<std::string>& also) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (!dir.empty() && IsExecutable(fs::path(dir) / name)) return (fs::path(dir) / name).string();
    start = end + 1;
  }
  for (const std::string& dir : also) {
    if (IsExecutable(fs::path(dir) / name)) return (fs::path(dir) / name).string();
  }
  return "";
}

std::string StripEscapes(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') continue;
    if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
      size_t j = i + 2;
      while (j < text.size() && ((text[j] >= '0' && text[j] <= '9') || text[j] == ';')) ++j;
      if (j < text.size()) {
        i = j;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// A packet SCORLINK logged trouble about: the lines that say what.
bool IsPacketTrouble(std::string_view line) {
  static const char* const kMarks[] = {"REJECTED",         "Invalid Node Number",
                                       "Unknown Header Doorname", "Set Aside",
                                       "Shorter Than One Record", "Left Over",
                                       "Damaged Header",   "Expecting: "};
  for (const char* mark : kMarks) {
    if (line.find(mark) != std::string_view::npos) return true;
  }
  return false;
}

// Moves the queued packet `from` (a regular file of the spool) to `to` in the door folder
// without ever replacing a file there: a second name for the same file where the two folders
// share a file system (so the copy in received/ is not a second copy of its bytes), else a
// copy made new. 0, or the errno (EEXIST: a packet of that name is there already).
int PlaceInDoorFolder(const fs::path& from, const fs::path& to) {
  if (link(from.c_str(), to.c_str()) != 0) {
    if (errno != EXDEV && errno != EPERM && errno != ENOTSUP) return errno;
    struct stat st {};
    UniqueFd fd = OpenRegular(from, st);
    if (fd.get() < 0) return errno;
    if (int err = CopyIntoNewFile(fd.get(), to, nullptr); err != 0) return err;
  } else {
    scoreboard::SyncFolderOf(to);
  }
  unlink(from.c_str());
  scoreboard::SyncFolderOf(from);
  return 0;
}

struct Source {
  fs::path dir;
  const Member* member = nullptr;  // the link whose own inbound this is
  bool refuse_all = false;         // binkd's common inbound at a hub that knows its members
};

struct Candidate {
  fs::path path;
  std::string name;
  struct timespec mtime {};
  long dup = 0;
};

class Night {
 public:
  Night(const Options& o, std::ostream& out) : o_(o), out_(out) {}
  int Run();

 private:
  std::string ModeWord() const { return o_.hub ? "hub" : "node"; }
  fs::path Spool(std::string_view sub) const { return o_.spool / sub; }
  std::string FromWhere(const Source& source) const;
  // EnsureRealFolder, with a line for what had to be set aside.
  bool RealFolder(const fs::path& dir);
  void SetStatus(int code) {
    if (status_ == kExitDone) status_ = code;
  }
  std::optional<long> NextSeq();
  void ReadOwnPacketName();
  void NoticeSent();
  void TakeFromInbounds();
  // false: stop taking (a step could not be written; the rest waits for the next night)
  bool TakeOne(const Source& source, const Candidate& c);
  bool KeepRefused(const fs::path& from, const std::string& name, const std::string& why);
  void RefuseLink(const fs::path& dir, const std::string& name, const std::string& where);
  void PruneReceived();
  void NoteQuietMembers();
  void Rounds();
  bool RunScorlinkOnce(int round);
  void KeepTroubledPackets(const std::map<std::string, std::string>& placed, uint64_t log_from);
  void SpoolExport();
  void Attach();
  void Poll();
  std::string ScorlinkProgram() const;
  fs::path ScorlinkLogPath() const;

  const Options& o_;
  std::ostream& out_;
  std::unique_ptr<NightLog> log_;
  int status_ = kExitDone;
  std::string stem_;
  std::string own_packet_;
  std::optional<long> last_seq_;
  bool scorlink_ok_ = false;
  size_t taken_ = 0;
  std::set<std::string> taken_nodes_;
};

std::string Night::FromWhere(const Source& source) const {
  if (source.member != nullptr) {
    return "from link " + source.member->address + " (node " + source.member->node + ")";
  }
  return "from " + source.dir.string();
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

std::optional<long> Night::NextSeq() {
  if (!last_seq_) {
    long n = 0;
    if (std::optional<std::string> text = ReadSmallFile(Spool("seq"), 64)) n = std::atol(text->c_str());
    // A counter lost or behind never hands out a number a file in the spool already has.
    for (const char* sub : {"queue", "received", "refused"}) {
      for (const std::string& name : NamesIn(Spool(sub))) {
        if (std::optional<long> s = SeqOfSpoolName(name)) n = std::max(n, *s);
      }
    }
    for (const std::string& link : NamesIn(Spool("out"))) {
      for (const char* sub : {"pending", "attached"}) {
        for (const std::string& name : NamesIn(Spool("out") / link / sub)) {
          if (std::optional<long> s = SeqOfSpoolName(name + "-")) n = std::max(n, *s);
        }
      }
    }
    last_seq_ = std::max(n, 0L);
  }
  long next = *last_seq_ + 1;
  if (int err = ReplaceDurably(Spool("seq"), std::to_string(next) + "\n"); err != 0) {
    errno = err;
    return std::nullopt;
  }
  last_seq_ = next;
  return next;
}

void Night::ReadOwnPacketName() {
  fs::path config = fs::path(o_.config).is_absolute() ? fs::path(o_.config)
                                                      : platform::ResolvePath(o_.config, o_.door_dir);
  if (config.is_relative()) config = o_.door_dir / config;
  std::optional<std::string> text = ReadSmallFile(config, 1 << 20);
  if (!text) {
    log_->Line("CONFIG cannot read " + o_.config + " in " + o_.door_dir.string() +
               "; SCORLINK will say why");
    return;
  }
  std::vector<std::string> lines = SplitLines(*text);
  size_t line = static_cast<size_t>(NodeLineOf(o_.door));
  std::string number = line <= lines.size() ? lines[line - 1] : "";
  own_packet_ = stem_ + "." + number;
}

void Night::NoticeSent() {
  for (const std::string& link : o_.links) {
    fs::path attached = Spool("out") / LinkSlug(link) / "attached";
    if (KindOf(attached) != Kind::kFolder) continue;
    int waiting = 0, gone = 0;
    for (const std::string& s : NamesIn(attached)) {
      if (KindOf(attached / s) != Kind::kFolder) continue;
      if (!NamesIn(attached / s).empty()) {
        ++waiting;
      } else if (rmdir((attached / s).c_str()) == 0) {
        ++gone;
      }
    }
    if (gone > 0) {
      log_->Line("SENT " + std::to_string(gone) + " packet(s) attached earlier for " + link +
                 " have been sent");
    }
    if (waiting > 0) {
      log_->Line("WAITING " + std::to_string(waiting) + " packet(s) attached earlier for " + link +
                 " are not sent yet (link down, wrong session password or busy: see binkd's "
                 "log); they stay attached");
    }
  }
}

void Night::RefuseLink(const fs::path& dir, const std::string& name, const std::string& where) {
  fs::path path = dir / name;
  std::error_code ec;
  std::string target = fs::read_symlink(path, ec).string();
  std::optional<long> seq = NextSeq();
  if (!seq) {
    log_->Line("ERROR " + name + " in " + where + " is a symbolic link (to " + target +
               "), not followed; it cannot be set aside (" + Problem(errno) + ")");
    SetStatus(kExitNotAttached);
    return;
  }
  std::string kept = SpoolName(*seq, name) + ".link";
  fs::create_symlink(target, Spool("refused") / kept, ec);
  if (ec) {
    log_->Line("ERROR " + name + " in " + where + " is a symbolic link (to " + target +
               "), not followed; it cannot be set aside (" + ec.message() + ")");
    SetStatus(kExitNotAttached);
    return;
  }
  scoreboard::SyncFolderOf(Spool("refused") / kept);
  unlink(path.c_str());
  log_->Line("REFUSED " + name + " in " + where + " is a symbolic link (to " + target +
             "); not followed; kept as refused/" + kept);
}

bool Night::KeepRefused(const fs::path& from, const std::string& name, const std::string& why) {
  struct stat st {};
  UniqueFd fd = OpenRegular(from, st);
  if (fd.get() < 0) {
    log_->Line("ERROR cannot read " + from.string() + " (" + Problem(errno) + "); left there");
    SetStatus(kExitNotAttached);
    return true;
  }
  std::optional<long> seq = NextSeq();
  if (!seq) {
    log_->Line("ERROR cannot number " + name + " for refused/ (" + Problem(errno) +
               "); it stays in " + from.parent_path().string() + " for the next run");
    SetStatus(kExitNotAttached);
    return false;
  }
  std::string kept = SpoolName(*seq, BaseName(name));
  if (int err = CopyIntoNewFile(fd.get(), Spool("refused") / kept, &st.st_mtim); err != 0) {
    log_->Line("ERROR cannot copy " + name + " into refused/ (" + Problem(err) + "); it stays in " +
               from.parent_path().string() + " for the next run");
    SetStatus(kExitNotAttached);
    return false;
  }
  struct stat now {};
  if (lstat(from.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino) {
    unlink(from.c_str());
    scoreboard::SyncFolderOf(from);
  }
  log_->Line("REFUSED " + name + " " + why + "; kept in refused/" + kept);
  return true;
}

bool Night::TakeOne(const Source& source, const Candidate& c) {
  const std::string base = BaseName(c.name);
  if (source.refuse_all) {
    return KeepRefused(c.path, c.name,
                       "came into binkd's common inbound " + source.dir.string() +
                           ", not into a member's own inbound: its link is not known");
  }
  if (source.member != nullptr && NodeOfPacket(base) != source.member->node) {
    return KeepRefused(c.path, c.name,
                       FromWhere(source) + ": a packet of node " + NodeOfPacket(base) +
                           " is taken only from that node's own link");
  }
  struct stat st {};
  UniqueFd fd = OpenRegular(c.path, st);
  if (fd.get() < 0) {
    if (errno == ELOOP) {
      RefuseLink(c.path.parent_path(), c.name, c.path.parent_path().string());
    } else {
      log_->Line("ERROR cannot read " + c.path.string() + " (" + Problem(errno) +
                 "); left in inbound for the next run");
      SetStatus(kExitNotAttached);
    }
    return true;
  }
  // A file larger than any packet goes on to SCORLINK, which sets it aside; it is kept once,
  // so no copy goes into received/.
  const bool oversize = static_cast<uint64_t>(st.st_size) > MaxPacketBytes();
  std::optional<long> seq = NextSeq();
  if (!seq) {
    log_->Line("ERROR cannot number " + c.name + " for the queue (" + Problem(errno) +
               "); it and the rest stay in inbound for the next run");
    SetStatus(kExitNotAttached);
    return false;
  }
  const std::string queued = SpoolName(*seq, base);
  if (int err = CopyIntoNewFile(fd.get(), Spool("queue") / queued, &st.st_mtim); err != 0) {
    log_->Line("ERROR cannot copy " + c.path.string() + " into " + Spool("queue").string() + " (" +
               Problem(err) + "); left in inbound for the next run");
    SetStatus(kExitNotAttached);
    return false;
  }
  // The copy kept for the sysop's questions is the queued file under a second name, not a
  // second copy of its bytes.
  if (!oversize &&
      link((Spool("queue") / queued).c_str(), (Spool("received") / queued).c_str()) == 0) {
    scoreboard::SyncFolderOf(Spool("received") / queued);
  }
  struct stat now {};
  bool same = lstat(c.path.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino;
  if (!same || unlink(c.path.c_str()) != 0) {
    unlink((Spool("queue") / queued).c_str());
    unlink((Spool("received") / queued).c_str());
    log_->Line("ERROR cannot remove " + c.path.string() + " from inbound; left there for the next run");
    SetStatus(kExitNotAttached);
    return true;
  }
  scoreboard::SyncFolderOf(c.path);
  log_->Line("TAKEN " + c.name + " from inbound as queue/" + queued +
             (source.member != nullptr ? " (" + FromWhere(source) + ")" : "") +
             (oversize ? "; at " + std::to_string(st.st_size) +
                             " bytes it is larger than any packet (SCORLINK sets it aside), so "
                             "no second copy is kept in received/"
                       : ""));
  ++taken_;
  if (source.member != nullptr) taken_nodes_.insert(source.member->node);
  return true;
}

void Night::TakeFromInbounds() {
  std::vector<Source> sources;
  if (o_.hub && !o_.members.empty()) {
    for (const Member& member : o_.members) sources.push_back({member.inbound, &member, false});
    sources.push_back({o_.inbound, nullptr, true});
  } else {
    if (o_.hub) {
      log_->Line("UNCHECKED this hub names no --member: packets are taken from " +
                 o_.inbound.string() +
                 " whatever link brought them, so one member can send another's packet");
    }
    sources.push_back({o_.inbound, nullptr, false});
  }
  bool go_on = true;
  for (const Source& source : sources) {
    if (KindOf(source.dir) != Kind::kFolder) {
      if (source.member != nullptr) {
        log_->Line("INBOUND " + source.dir.string() + " of member " + source.member->address +
                   " (node " + source.member->node + ") does not exist; nothing received from it");
      } else if (!source.refuse_all) {
        log_->Line("INBOUND " + source.dir.string() + " does not exist; nothing received");
      }
      continue;
    }
    std::vector<Candidate> candidates;
    for (const std::string& name : NamesIn(source.dir)) {
      if (!IsPacketName(name, stem_)) {
        // Names that start like a packet's but are not one (a line end, a path, binkd's
        // partial names) are never taken and never followed anywhere.
        if (UpperCase(name.substr(0, stem_.size() + 1)) == stem_ + ".") {
          log_->Line("SKIPPED \"" + name + "\" in " + source.dir.string() +
                     " is not a packet name; left where it is");
        }
        continue;
      }
      fs::path path = source.dir / name;
      struct stat st {};
      if (lstat(path.c_str(), &st) != 0) continue;
      if (S_ISLNK(st.st_mode)) {
        if (go_on) RefuseLink(source.dir, name, source.dir.string());
        continue;
      }
      if (!S_ISREG(st.st_mode)) {
        log_->Line("SKIPPED " + name + " in " + source.dir.string() +
                   " is not a regular file; left where it is");
        continue;
      }
      candidates.push_back({path, name, st.st_mtim, DupNumber(name)});
    }
    // Oldest first: by the sender's file time (binkd keeps it), then by binkd's duplicate
    // number.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
      if (a.mtime.tv_sec != b.mtime.tv_sec) return a.mtime.tv_sec < b.mtime.tv_sec;
      if (a.mtime.tv_nsec != b.mtime.tv_nsec) return a.mtime.tv_nsec < b.mtime.tv_nsec;
      if (a.dup != b.dup) return a.dup < b.dup;
      return a.name < b.name;
    });
    for (const Candidate& c : candidates) {
      if (!go_on) break;
      go_on = TakeOne(source, c);
    }
  }
  if (taken_ == 0 && KindOf(o_.inbound) == Kind::kFolder) log_->Line("INBOUND no new packets");
}

void Night::PruneReceived() {
  std::vector<std::string> names = NamesIn(Spool("received"));
  if (names.size() <= kReceivedKept) return;
  for (size_t i = 0; i + kReceivedKept < names.size(); ++i) {
    unlink((Spool("received") / names[i]).c_str());
  }
}

void Night::NoteQuietMembers() {
  if (!o_.hub || o_.members.empty()) return;
  SeenDates seen;
  if (std::optional<std::string> text = ReadSmallFile(Spool(kSeenFileName), 1 << 20)) {
    seen = ParseSeenDates(*text);
  }
  for (const QuietMember& q : UpdateSeenDates(seen, o_.members, taken_nodes_, Today())) {
    log_->Line("QUIET member " + q.member.address + " (node " + q.member.node + "): no packet for " +
               std::to_string(q.nights) + " night(s), none taken since " + q.since +
               "; ask its sysop (its event, its binkd, its link)");
  }
  if (int err = ReplaceDurably(Spool(kSeenFileName), FormatSeenDates(seen)); err != 0) {
    log_->Line("ERROR cannot write " + Spool(kSeenFileName).string() + " (" + Problem(err) + ")");
  }
}

std::string Night::ScorlinkProgram() const {
  if (!o_.scorlink.empty()) return o_.scorlink;
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && IsExecutable(self.parent_path() / "scorlink")) return (self.parent_path() / "scorlink").string();
  std::string found = FindProgram("scorlink", {});
  return found.empty() ? "scorlink" : found;
}

fs::path Night::ScorlinkLogPath() const {
  std::vector<fs::path> found = platform::FindFiles(o_.door_dir, scorlink::kLogName);
  return found.empty() ? o_.door_dir / scorlink::kLogName : found.front();
}

bool Night::RunScorlinkOnce(int round) {
  fs::path screen = Spool("scorlink.screen");
  scoreboard::ScratchFile scratch;
  try {
    scratch = scoreboard::CreateScratchFile(screen, 0);
  } catch (const platform::RuntimeError&) {
    scratch.fd = -1;
  }
  std::vector<std::string> argv = {ScorlinkProgram(), o_.door, o_.config};
  if (o_.hub) argv.push_back("HUB");
  int rc = RunProgram(argv, o_.door_dir, scratch.fd);
  if (scratch.fd >= 0) {
    fsync(scratch.fd);
    close(scratch.fd);
    if (rename(scratch.path.c_str(), screen.c_str()) != 0) unlink(scratch.path.c_str());
    scoreboard::SyncFolderOf(screen);
  }
  if (rc != 0) {
    log_->Line("SCORLINK failed with exit code " + std::to_string(rc) + " (round " +
               std::to_string(round) + "); see " + (o_.door_dir / scorlink::kLogName).string() +
               " and " + screen.string() + "; packets not taken stay for the next run");
    return false;
  }
  return true;
}

void Night::KeepTroubledPackets(const std::map<std::string, std::string>& placed,
                                uint64_t log_from) {
  if (placed.empty()) return;
  fs::path log_path = ScorlinkLogPath();
  struct stat st {};
  UniqueFd fd = OpenRegular(log_path, st);
  if (fd.get() < 0 || static_cast<uint64_t>(st.st_size) <= log_from) return;
  uint64_t length = std::min<uint64_t>(static_cast<uint64_t>(st.st_size) - log_from, 4 << 20);
  std::string text(length, '\0');
  ssize_t n = pread(fd.get(), text.data(), length, static_cast<off_t>(log_from));
  if (n <= 0) return;
  text.resize(static_cast<size_t>(n));
  std::map<std::string, std::vector<std::string>> trouble;  // upper-cased name -> lines
  std::string current;
  for (const std::string& line : SplitLines(text)) {
    size_t imported = line.find(" Imported: ");
    if (imported != std::string::npos) {
      current = UpperCase(scoreboard::TrimTrailingBlanks(line.substr(imported + 11)));
      continue;
    }
    if (!current.empty() && IsPacketTrouble(line)) {
      // Without the log stamp ("MM-DD HH:MM").
      std::string said = line.size() > 11 ? line.substr(11) : line;
      size_t first = said.find_first_not_of(' ');
      trouble[current].push_back(first == std::string::npos ? said : said.substr(first));
    }
  }
  for (const auto& [upper, queued] : placed) {
    auto it = trouble.find(upper);
    if (it == trouble.end()) continue;
    std::string said = it->second.front();
    for (size_t i = 1; i < it->second.size() && i < 3; ++i) said += "; " + it->second[i];
    fs::path received = Spool("received") / queued;
    if (KindOf(received) == Kind::kFile &&
        RenameNoReplace(received, Spool("refused") / queued) == 0) {
      scoreboard::SyncFolderOf(Spool("refused") / queued);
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
        if (RenameNoReplace(path, Spool("refused") / (q + ".refused")) == 0) {
          log_->Line("REFUSED queue/" + q + " is not a regular file (a symbolic link?); not "
                     "followed; kept as refused/" + q + ".refused");
        }
        continue;
      }
      std::string upper = UpperCase(base);
      if (used.count(upper) != 0) continue;
      if (!o_.hub && placed_count > 0) break;
      if (!own_packet_.empty() && upper == UpperCase(own_packet_)) {
        if (RenameNoReplace(path, Spool("refused") / q) == 0) {
          log_->Line("REFUSED queue/" + q + " carries this BBS's own packet name " + own_packet_ +
                     " (two BBSes with one node number?); kept in refused/");
        }
        continue;
      }
      if (!platform::FindFiles(o_.door_dir, base).empty()) {
        log_->Line("HELD queue/" + q + ": a " + base +
                   " is already in the door folder (SCORLINK takes that one first)");
        used.insert(upper);
        ++held;
        continue;
      }
      int err = PlaceInDoorFolder(path, o_.door_dir / base);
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

    struct stat log_st {};
    uint64_t log_from = lstat(ScorlinkLogPath().c_str(), &log_st) == 0
                            ? static_cast<uint64_t>(log_st.st_size)
                            : 0;
    bool ok = RunScorlinkOnce(round);
    KeepTroubledPackets(placed, log_from);
    if (!ok) {
      status_ = kExitScorlinkFailed;  // the night's main failure, over any earlier one
      break;
    }
    scorlink_ok_ = true;
    log_->Line("SCORLINK completed (round " + std::to_string(round) + ", " +
               std::to_string(placed_count) + " packet(s) handed over)");
    // SCORLINK's last screen lines count what it rejected, set aside or skipped.
    if (std::optional<std::string> screen = ReadSmallFile(Spool("scorlink.screen"), 1 << 20)) {
      std::string trouble;
      for (const std::string& line : SplitLines(StripEscapes(*screen))) {
        if (line.find("see SCORLINK.LOG") != std::string::npos ||
            line.find("summed up in SCORLINK.LOG") != std::string::npos ||
            line.find("No log written") != std::string::npos) {
          trouble += (trouble.empty() ? "" : ";") + line;
        }
      }
      if (!trouble.empty()) log_->Line("TROUBLE round " + std::to_string(round) + ": " + trouble);
    }
    size_t remaining = 0;
    for (const std::string& q : NamesIn(Spool("queue"))) {
      if (SeqOfSpoolName(q) && KindOf(Spool("queue") / q) == Kind::kFile) ++remaining;
    }
    if (remaining == 0) break;
    if (round >= o_.max_rounds) {
      log_->Line("QUEUE " + std::to_string(remaining) + " packet(s) left for the next night after " +
                 std::to_string(round) + " rounds");
      break;
    }
    // Nothing handed over and nothing held back: another round would change nothing.
    if (placed_count == 0 && held == 0) break;
  }
}

void Night::SpoolExport() {
  if (!scorlink_ok_) return;
  std::vector<fs::path> found;
  if (!own_packet_.empty()) found = platform::FindFiles(o_.door_dir, own_packet_);
  if (found.empty()) {
    log_->Line("ERROR SCORLINK completed but " + own_packet_ + " is not in " +
               o_.door_dir.string() + "; nothing to send");
    SetStatus(kExitScorlinkFailed);
    return;
  }
  const std::string name = found.front().filename().string();
  struct stat st {};
  UniqueFd fd = OpenRegular(found.front(), st);
  if (fd.get() < 0) {
    log_->Line("ERROR cannot read " + found.front().string() + " (" + Problem(errno) +
               "); nothing to send");
    SetStatus(kExitScorlinkFailed);
    return;
  }
  std::optional<long> seq = NextSeq();
  if (!seq) {
    log_->Line("ERROR cannot number this night's packet (" + Problem(errno) + "); it is not sent");
    SetStatus(kExitNotAttached);
    return;
  }
  char digits[16];
  std::snprintf(digits, sizeof digits, "%08ld", *seq);
  for (const std::string& link : o_.links) {
    const std::string slug = LinkSlug(link);
    fs::path pending = Spool("out") / slug / "pending";
    int err = 0;
    if (!RealFolder(Spool("out") / slug) || !RealFolder(pending)) {
      err = errno;
    } else if (mkdir((pending / digits).c_str(), 0777) != 0) {
      err = errno;
    } else {
      err = CopyIntoNewFile(fd.get(), pending / digits / name, nullptr);
    }
    if (err != 0) {
      log_->Line("ERROR cannot copy " + name + " into " + (pending / digits).string() + " (" +
                 Problem(err) + "); this night's packet for " + link + " is not sent");
      SetStatus(kExitNotAttached);
      continue;
    }
    log_->Line("SPOOLED " + name + " for " + link + " as out/" + slug + "/pending/" + digits);
  }
}

void Night::Attach() {
  bool failed = false;
  for (const std::string& link : o_.links) {
    const std::string slug = LinkSlug(link);
    fs::path pending = Spool("out") / slug / "pending";
    fs::path attached = Spool("out") / slug / "attached";
    if (KindOf(pending) != Kind::kFolder) continue;
    std::vector<std::string> seqs;
    for (const std::string& s : NamesIn(pending)) {
      if (SeqOfSpoolName(s + "-") && KindOf(pending / s) == Kind::kFolder) seqs.push_back(s);
    }
    if (seqs.empty()) continue;
    const std::string count = std::to_string(seqs.size());
    std::optional<fs::path> flo = FloPath(o_.outbound, link);
    if (!flo) {
      log_->Line("NOT-ATTACHED " + link + " is not an FTN address (zone:net/node[.point]); " +
                 count + " packet(s) stay in the spool");
      failed = true;
      continue;
    }
    std::error_code ec;
    fs::create_directories(flo->parent_path(), ec);
    if (KindOf(flo->parent_path()) != Kind::kFolder) {
      log_->Line("NOT-ATTACHED outbound " + flo->parent_path().string() + " cannot be created; " +
                 count + " packet(s) for " + link + " stay in the spool for the next run");
      failed = true;
      continue;
    }
    // The .bsy flag keeps binkd off the link's .flo while it is changed; binkd keeps that
    // flag while it talks to the link.
    fs::path bsy = *flo;
    bsy.replace_extension(".bsy");
    int bsy_fd = -1;
    for (int attempt = 0; attempt < 10; ++attempt) {
      bsy_fd = open(bsy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (bsy_fd >= 0 || errno != EEXIST) break;
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    if (bsy_fd < 0) {
      if (errno == EEXIST) {
        log_->Line("NOT-ATTACHED " + bsy.string() + " stays busy (binkd in session with " + link +
                   "?); " + count + " packet(s) stay in the spool for the next run");
      } else {
        log_->Line("NOT-ATTACHED outbound " + flo->parent_path().string() + " is not writable; " +
                   count + " packet(s) for " + link + " stay in the spool for the next run");
      }
      failed = true;
      continue;
    }
    std::string pid = std::to_string(getpid()) + "\n";
    if (write(bsy_fd, pid.data(), pid.size()) < 0) {
      // The flag works by its existence; its contents only tell who holds it.
    }
    close(bsy_fd);
    RealFolder(attached);
    std::string lines;
    std::vector<std::pair<std::string, std::string>> moved;  // seq, file
    for (const std::string& s : seqs) {
      std::string file;
      for (const std::string& f : NamesIn(pending / s)) {
        if (f[0] != '.' && f[0] != '~' && KindOf(pending / s / f) == Kind::kFile) {
          file = f;
          break;
        }
      }
      if (file.empty()) {
        rmdir((pending / s).c_str());
        continue;
      }
      if (RenameNoReplace(pending / s, attached / s) != 0) {
        log_->Line("NOT-ATTACHED cannot move " + (pending / s).string() + "; kept for the next run");
        failed = true;
        break;
      }
      lines += "^" + (attached / s / file).string() + "\n";
      moved.emplace_back(s, file);
    }
    if (!moved.empty()) {
      std::string existing;
      if (KindOf(*flo) == Kind::kFile) {
        std::optional<std::string> text = ReadSmallFile(*flo, 16 << 20);
        existing = text.value_or("");
      } else if (KindOf(*flo) != Kind::kMissing) {
        log_->Line("REFUSED " + flo->string() + " is not a regular file (a symbolic link?); a new "
                   "attach list replaces it, and what it points to is not touched");
      }
      if (int err = ReplaceDurably(*flo, FloWithLines(existing, lines)); err != 0) {
        for (const auto& [s, file] : moved) RenameNoReplace(attached / s, pending / s);
        log_->Line("NOT-ATTACHED cannot write " + flo->string() + " (" + Problem(err) + "); " +
                   std::to_string(moved.size()) + " packet(s) stay in the spool for the next run");
        failed = true;
      } else {
        for (const auto& [s, file] : moved) {
          log_->Line("ATTACHED " + file + " (spool " + s + ") for " + link + " in " + flo->string());
        }
      }
    }
    unlink(bsy.c_str());
  }
  if (failed) SetStatus(kExitNotAttached);
}

void Night::Poll() {
  if (o_.poll_config.empty()) return;
  std::string binkd = o_.binkd;
  if (binkd.empty()) binkd = FindProgram("binkd", {"/usr/sbin", "/usr/local/sbin", "/sbin"});
  if (binkd.empty() || !IsExecutable(binkd)) {
    log_->Line("POLL binkd is not installed or cannot be found (" +
               (o_.binkd.empty() ? std::string("not on PATH, nor in /usr/sbin or /usr/local/sbin")
                                 : o_.binkd + " is not a program") +
               "); nothing was sent now, packets stay attached for the BBS's own binkd");
    SetStatus(kExitPollFailed);
    return;
  }
  std::vector<std::string> argv = {binkd, "-p", "-q"};
  for (const std::string& link : o_.links) {
    argv.push_back("-P");
    argv.push_back(link);
  }
  argv.push_back(o_.poll_config);
  UniqueFd null_fd(open("/dev/null", O_WRONLY | O_CLOEXEC));
  int rc = RunProgram(argv, "", null_fd.get());
  if (rc == 127) {
    log_->Line("POLL " + binkd + " could not be run; packets stay attached for the BBS's own binkd");
    SetStatus(kExitPollFailed);
    return;
  }
  // binkd's exit code says nothing about the link, so what is still attached afterwards is
  // what tells.
  for (const std::string& link : o_.links) {
    fs::path attached = Spool("out") / LinkSlug(link) / "attached";
    int left = 0;
    for (const std::string& s : NamesIn(attached)) {
      if (KindOf(attached / s) != Kind::kFolder) continue;
      if (!NamesIn(attached / s).empty()) {
        ++left;
      } else {
        rmdir((attached / s).c_str());
      }
    }
    if (left == 0) {
      log_->Line("POLL " + link + ": everything attached has been sent");
    } else {
      log_->Line("POLL " + link + ": " + std::to_string(left) +
                 " packet(s) not sent (link down, wrong password or busy: see binkd's log); they "
                 "stay attached");
    }
  }
}

int Night::Run() {
  stem_ = o_.door + "0";
  std::string spool_aside;
  if (!EnsureRealFolder(o_.spool, spool_aside)) {
    out_ << "scorlink-nightly: cannot create spool folder " << o_.spool.string() << "\n";
    return kExitUsage;
  }
  log_ = std::make_unique<NightLog>(o_.log_file, out_);
  if (!spool_aside.empty()) {
    log_->Line("REFUSED the spool " + o_.spool.string() + " was not a folder (a symbolic link?); "
               "set aside as " + spool_aside + "; a new folder made");
  }
  // Only one run at a time: a second event started while one runs ends at once.
  fs::path lock_path = Spool(".lock");
  if (Kind kind = KindOf(lock_path); kind != Kind::kFile && kind != Kind::kMissing) {
    std::optional<fs::path> aside = RenameAside(lock_path, ".refused");
    log_->Line("REFUSED " + lock_path.string() + " was not a regular file (a symbolic link?); " +
               (aside ? "set aside as " + aside->string() : "it cannot be set aside"));
  }
  UniqueFd lock(open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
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
  for (const char* sub : {"queue", "received", "refused", "out"}) {
    if (!RealFolder(Spool(sub))) {
      log_->Line("ERROR cannot create " + Spool(sub).string() + " (" + Problem(errno) +
                 "); this run ends without change");
      return kExitUsage;
    }
  }
  // The run's own files are replaced by rename, never written through a name; a link planted
  // in one's place is set aside all the same, so the sysop sees it.
  for (const char* own : {"seq", "scorlink.screen", kSeenFileName}) {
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
  ReadOwnPacketName();
  NoticeSent();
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

}  // namespace

int RunNightly(const Options& options, std::ostream& out) {
  Night night(options, out);
  return night.Run();
}

}  // namespace nightly
