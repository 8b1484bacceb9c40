// Taking packets from binkd's inbound into the queue, and the hub's quiet members.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "nightly/night.h"
#include "nightly/packet_names.h"
#include "nightly/programs.h"
#include "nightly/quiet_members.h"
#include "nightly/spool_files.h"
#include "platform/durable_file.h"
#include "platform/path_resolver.h"
#include "scorlink/text_lines.h"

namespace nightly {

namespace {

// PruneReceived removes names from the front of the list NamesIn gives for received/ until only
// this many are left: with 230 names, the first 30 go.
constexpr size_t kReceivedKept = 200;

// The local calendar date as YYYY-MM-DD, ten characters, which the 16-byte buffer holds with its
// terminator. NoteQuietMembers records it as the night a member's packet was last taken.
std::string Today() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
  return text;
}

// The same size, contents time and change time: nothing was written to the file between.
bool SameState(const struct stat& a, const struct stat& b) {
  // The change time also moves when only the file's attributes change, so such a change counts as
  // a write too. If any field differs, callers treat the file as still being written.
  return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
         a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
         a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

}  // namespace

// A member's own inbound is named by the link's address and node; any other source is named by its
// folder path.
std::string Night::FromWhere(const Source& source) const {
  if (source.member != nullptr) {
    return "from link " + source.member->address + " (node " + source.member->node + ")";
  }
  return "from " + source.dir.string();
}

// The first call finds the start point: the larger of the seq counter and the highest number
// already used in queue, received, refused and each out/<link>/pending and attached. For example,
// seq holds 41 and queue has number 57: last_seq_ becomes 57 and this call returns 58. Every call
// writes its number to seq before returning it. On failure it returns nullopt with errno set.
std::optional<long> Night::NextSeq() {
  if (!last_seq_) {
    long n = 0;
    std::optional<long> counted;
    std::optional<std::string> text = ReadSmallFile(Spool("seq"), 64);
    if (text) counted = ParseSeqCounter(*text);
    // A counter lost or behind never hands out a number a file in the spool already has.
    for (const char* sub : {"queue", "received", "refused"}) {
      for (const std::string& name : NamesIn(Spool(sub))) {
        if (std::optional<long> s = SeqOfSpoolName(name)) n = std::max(n, *s);
      }
    }
    for (const std::string& link : NamesIn(Spool("out"))) {
      for (const char* sub : {"pending", "attached"}) {
        for (const std::string& name : NamesIn(Spool("out") / link / sub)) {
          // The out folders are named by the number alone, as SpoolExport makes them. Adding a
          // dash lets SeqOfSpoolName read them like the name of a spool file.
          if (std::optional<long> s = SeqOfSpoolName(name + "-")) n = std::max(n, *s);
        }
      }
    }
    // A counter that is no number in range (damaged, planted, one that would count past the
    // nine digits of a spool name) is not counted on from: numbering goes on from the spool's
    // own files, so no packet is queued under a name the rounds never take.
    if (text && !counted) {
      log_->Line("ERROR " + Spool("seq").string() + " holds \"" +
                 SafeLogText(text->substr(0, text->find('\n')), 40) +
                 "\", not a number from 0 to " + std::to_string(kMaxSeq - 1) +
                 "; numbering goes on from the highest number in the spool, " + std::to_string(n));
      SetStatus(kExitRepaired);
    }
    // With a counter that is missing or damaged, counted is empty, so only the numbers found in
    // the spool count.
    last_seq_ = std::max(n, counted.value_or(0));
  }
  long next = *last_seq_ + 1;
  // Past kMaxSeq, no number is handed out. last_seq_ stays as it was, and EOVERFLOW is left in
  // errno for the caller's Problem(errno).
  if (next > kMaxSeq) {
    errno = EOVERFLOW;
    return std::nullopt;
  }
  // The counter is rewritten before the number is used. If that write fails, last_seq_ is
  // unchanged and the next call offers the same number again.
  if (int err = ReplaceDurably(Spool("seq"), std::to_string(next) + "\n"); err != 0) {
    errno = err;
    return std::nullopt;
  }
  last_seq_ = next;
  return next;
}

// The link is never followed. A new link with the same target is made in refused/, and its folder
// is synced. Only after that is the link in the inbound removed. If numbering or creating fails,
// the link stays where it is and the night ends with kExitNotAttached.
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
  // The .link ending marks the kept entry as a link and not a packet's bytes.
  std::string kept = SpoolName(*seq, name) + ".link";
  fs::create_symlink(target, Spool("refused") / kept, ec);
  if (ec) {
    log_->Line("ERROR " + name + " in " + where + " is a symbolic link (to " + target +
               "), not followed; it cannot be set aside (" + ec.message() + ")");
    SetStatus(kExitNotAttached);
    return;
  }
  platform::SyncFolderOf(Spool("refused") / kept);
  unlink(path.c_str());
  log_->Line("REFUSED " + name + " in " + where + " is a symbolic link (to " + target +
             "); not followed; kept as refused/" + kept);
}

// The order matters. First the file must be settled, then it gets a number, then it is copied,
// then it is checked again. A number taken here stays used even when the copy is dropped.
SpoolCopy Night::CopySettled(int fd, const struct stat& st, const std::string& name,
                             const fs::path& from_dir, std::string_view sub) {
  // A file still being written (a sysop copying one in by hand, a program still at it) is
  // never taken or kept half-written: it is left for the next run.
  if (Settled settled = WaitSettled(fd, st); !settled.done) {
    log_->Line("LEFT " + name + " in " + from_dir.string() + " is still being written (" +
               settled.why + "); left there for the next run");
    ++left_busy_;
    return {.outcome = SpoolCopy::Outcome::kLeft, .name = "", .err = 0};
  }
  std::optional<long> seq = NextSeq();
  if (!seq) return {.outcome = SpoolCopy::Outcome::kNotNumbered, .name = "", .err = errno};
  const std::string copied = SpoolName(*seq, BaseName(name));
  const fs::path target = Spool(sub) / copied;
  // The inbound file's contents time is passed to the copy along with its bytes.
  if (int err = CopyIntoNewFile(fd, target, &st.st_mtim); err != 0) {
    return {.outcome = SpoolCopy::Outcome::kNotCopied, .name = copied, .err = err};
  }
  // Written to while it was copied: the copy is dropped and the file left for the next run.
  struct stat after {};
  // The check uses the same descriptor against the state seen at opening, so a file renamed away
  // meanwhile is still the one compared. If fstat fails, the file counts as changed.
  if (fstat(fd, &after) != 0 || !SameState(st, after)) {
    unlink(target.c_str());
    platform::SyncFolderOf(target);
    log_->Line("LEFT " + name + " in " + from_dir.string() +
               " changed while it was copied (still being written); left there for the next run");
    ++left_busy_;
    return {.outcome = SpoolCopy::Outcome::kLeft, .name = copied, .err = 0};
  }
  return {.outcome = SpoolCopy::Outcome::kCopied, .name = copied, .err = 0};
}

// Any number of calls leave the first trouble's exit code in place, because SetStatus only
// overrides kExitDone or a mild code.
void Night::TakeFailed(const std::string& line) {
  log_->Line(line);
  SetStatus(kExitNotAttached);
  take_failed_ = true;
}

// Returns false only when the spool cannot number or copy the file, which stops all further
// taking. An unreadable file, or one still being written, returns true so the other files are
// still tried.
bool Night::KeepRefused(const fs::path& from, const std::string& name, const std::string& why) {
  struct stat st {};
  UniqueFd fd = OpenRegular(from, st);
  if (fd.get() < 0) {
    TakeFailed("ERROR cannot read " + from.string() + " (" + Problem(errno) + "); left there");
    return true;
  }
  const SpoolCopy copy = CopySettled(fd.get(), st, name, from.parent_path(), "refused");
  switch (copy.outcome) {
    case SpoolCopy::Outcome::kLeft:
      return true;
    case SpoolCopy::Outcome::kNotNumbered:
      TakeFailed("ERROR cannot number " + name + " for refused/ (" + Problem(copy.err) +
                 "); it stays in " + from.parent_path().string() + " for the next run");
      return false;
    case SpoolCopy::Outcome::kNotCopied:
      TakeFailed("ERROR cannot copy " + name + " into refused/ (" + Problem(copy.err) +
                 "); it stays in " + from.parent_path().string() + " for the next run");
      return false;
    case SpoolCopy::Outcome::kCopied:
      break;
  }
  struct stat now {};
  // The original is removed only if its name, looked at without following links, is still the same
  // file (same device and inode) that was copied. A file put in its place meanwhile is left alone.
  if (lstat(from.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino) {
    unlink(from.c_str());
    platform::SyncFolderOf(from);
  }
  log_->Line("REFUSED " + name + " " + why + "; kept in refused/" + copy.name);
  return true;
}

// The lease is tried first. It fails with EAGAIN when some process has the file open for writing.
// Any other failure, such as a file this user does not own, falls through to the timing check.
Settled Night::WaitSettled(int fd, const struct stat& st) {
  // The kernel knows whether any process has the file open for writing: a read lease is
  // granted only when none has. It is let go at once; it only asks.
  if (fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
    fcntl(fd, F_SETLEASE, F_UNLCK);
    return {};
  }
  if (errno == EAGAIN || errno == EBUSY) return {false, "open for writing by another program"};
  // Not this user's file (binkd runs as another user): a file whose last change is recent is
  // watched until it has stood still for the settle time.
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  // The age is measured from the last change time. For example, with settle_secs 5: a change 2.0 s
  // ago means waiting 3.0 s and checking again, while a change 7 s ago means the file is settled
  // at once.
  const double age = static_cast<double>(now.tv_sec - st.st_ctim.tv_sec) +
                     static_cast<double>(now.tv_nsec - st.st_ctim.tv_nsec) / 1e9;
  if (age >= o_.settle_secs) return {};
  // A change time ahead of the clock gives a negative age, and the min caps the wait at
  // settle_secs.
  const double wait = std::min<double>(o_.settle_secs, o_.settle_secs - age);
  std::this_thread::sleep_for(std::chrono::duration<double>(wait));
  struct stat later {};
  if (fstat(fd, &later) != 0 || !SameState(st, later)) {
    return {false, "it changed within the last " + std::to_string(o_.settle_secs) + " s"};
  }
  return {};
}

// The checks run in order: the common inbound of a hub that knows its members, then a packet for
// the wrong node, then opening. true means go on with the next file, even after a logged failure.
bool Night::TakeOne(const Source& source, const Candidate& c) {
  const std::string base = BaseName(c.name);
  if (source.refuse_all) {
    return KeepRefused(c.path, c.name,
                       "came into binkd's common inbound " + source.dir.string() +
                           ", not into a member's own inbound: its link is not known");
  }
  // A member's inbound yields only packets whose name gives that member's node. Anything else goes
  // to refused/.
  if (source.member != nullptr && NodeOfPacket(base) != source.member->node) {
    return KeepRefused(c.path, c.name,
                       FromWhere(source) + ": a packet of node " + NodeOfPacket(base) +
                           " is taken only from that node's own link");
  }
  struct stat st {};
  UniqueFd fd = OpenRegular(c.path, st);
  if (fd.get() < 0) {
    // ELOOP is treated as the name having become a symbolic link since it was listed, and
    // RefuseLink sets it aside.
    if (errno == ELOOP) {
      RefuseLink(c.path.parent_path(), c.name, c.path.parent_path().string());
    } else {
      TakeFailed("ERROR cannot read " + c.path.string() + " (" + Problem(errno) +
                 "); left in inbound for the next run");
    }
    return true;
  }
  // A file larger than any packet goes on to SCORLINK, which sets it aside; it is kept once,
  // so no copy goes into received/.
  const bool oversize = static_cast<uint64_t>(st.st_size) > MaxPacketBytes();
  const SpoolCopy copy = CopySettled(fd.get(), st, c.name, c.path.parent_path(), "queue");
  switch (copy.outcome) {
    case SpoolCopy::Outcome::kLeft:
      return true;
    case SpoolCopy::Outcome::kNotNumbered:
      TakeFailed("ERROR cannot number " + c.name + " for the queue (" + Problem(copy.err) +
                 "); it and the rest stay in inbound for the next run");
      return false;
    case SpoolCopy::Outcome::kNotCopied:
      TakeFailed("ERROR cannot copy " + c.path.string() + " into " + Spool("queue").string() +
                 " (" + Problem(copy.err) + "); left in inbound for the next run");
      return false;
    case SpoolCopy::Outcome::kCopied:
      break;
  }
  const std::string& queued = copy.name;
  // The copy kept for the sysop's questions is the queued file under a second name, not a
  // second copy of its bytes.
  if (!oversize &&
      link((Spool("queue") / queued).c_str(), (Spool("received") / queued).c_str()) == 0) {
    platform::SyncFolderOf(Spool("received") / queued);
  }
  struct stat now {};
  // If the inbound name now names another file, or cannot be removed, both spool names are
  // removed. Otherwise the same packet would be queued now and taken again next night.
  bool same =
      lstat(c.path.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino;
  if (!same || unlink(c.path.c_str()) != 0) {
    unlink((Spool("queue") / queued).c_str());
    unlink((Spool("received") / queued).c_str());
    TakeFailed("ERROR cannot remove " + c.path.string() +
               " from inbound; left there for the next run");
    return true;
  }
  platform::SyncFolderOf(c.path);
  log_->Line("TAKEN " + c.name + " from inbound as queue/" + queued +
             (source.member != nullptr ? " (" + FromWhere(source) + ")" : "") +
             (oversize ? "; at " + std::to_string(st.st_size) +
                             " bytes it is larger than any packet (SCORLINK sets it aside), so "
                             "no second copy is kept in received/"
                       : ""));
  ++taken_;
  // These nodes are the ones NoteQuietMembers counts as heard from tonight.
  if (source.member != nullptr) taken_nodes_.insert(source.member->node);
  return true;
}

// Handles queue names that SeqOfSpoolName rejects but that have 10 to 20 digits, with an optional
// leading minus, then a dash and a packet name. In the first example in the comment below, digits
// is 0 and the dash is at 10, so there are ten digits. In the second, digits is 1 and the dash is
// at 20, so there are nineteen.
void Night::RenumberStranded() {
  for (const std::string& q : NamesIn(Spool("queue"))) {
    if (SeqOfSpoolName(q)) continue;
    // "1000000000-KLUNE0.100", "-8446744073709551615-KLUNE0.100": a number, then the packet.
    size_t digits = q[0] == '-' ? 1 : 0;
    size_t dash = q.find('-', digits);
    if (dash == std::string::npos || dash - digits < 10 || dash - digits > 20 ||
        !std::all_of(q.begin() + static_cast<long>(digits), q.begin() + static_cast<long>(dash),
                     [](unsigned char c) { return std::isdigit(c); })) {
      continue;
    }
    const std::string base = q.substr(dash + 1);
    if (!IsPacketName(base, stem_) || KindOf(Spool("queue") / q) != Kind::kFile) continue;
    std::optional<long> seq = NextSeq();
    // A failure to number ends the loop at once, while a failure to rename below only skips this
    // file.
    if (!seq) {
      log_->Line("ERROR cannot number queue/" + q + " again (" + Problem(errno) +
                 "); it stays as it is");
      SetStatus(kExitNotAttached);
      return;
    }
    const std::string renamed = SpoolName(*seq, base);
    // An existing queue name is never overwritten.
    if (int err = platform::RenameNoReplace(Spool("queue") / q, Spool("queue") / renamed);
        err != 0) {
      log_->Line("ERROR cannot rename queue/" + q + " to queue/" + renamed + " (" + Problem(err) +
                 "); it stays as it is");
      SetStatus(kExitNotAttached);
      continue;
    }
    platform::SyncFolderOf(Spool("queue") / renamed);
    log_->Line("RENUMBERED queue/" + q + " as queue/" + renamed +
               ": its number was past what a queue name holds, so it was never handed over");
  }
}

// A hub with members reads each member's own inbound, then the common inbound, where everything is
// refused. go_on carries across sources. Once TakeOne returns false, nothing more is taken from
// any inbound and links are no longer set aside, but the listing and its SKIPPED lines go on.
void Night::TakeFromInbounds() {
  std::vector<Source> sources;
  if (o_.hub && !o_.members.empty()) {
    for (const Member& member : o_.members) {
      sources.push_back(
          {member.inbound, &member, false, shared_inbounds_.count(member.inbound) != 0});
    }
    sources.push_back({o_.inbound, nullptr, true, shared_inbounds_.count(o_.inbound) != 0});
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
    if (source.shared) continue;  // said at the start
    // A missing or odd inbound is logged, except the hub's common inbound, which stays silent.
    if (KindOf(source.dir) != Kind::kFolder) {
      const std::string what = WhatIsThere(source.dir);
      if (source.member != nullptr) {
        log_->Line("INBOUND " + source.dir.string() + " of member " + source.member->address +
                   " (node " + source.member->node + ") " + what + "; nothing received from it");
      } else if (!source.refuse_all) {
        log_->Line("INBOUND " + source.dir.string() + " " + what + "; nothing received");
      }
      continue;
    }
    std::vector<Candidate> candidates;
    for (const std::string& name : NamesIn(source.dir)) {
      if (!IsPacketName(name, stem_)) {
        // Names that start like a packet's but are not one (a line end, a path, binkd's
        // partial names) are never taken and never followed anywhere.
        if (scorlink::UpperCase(name.substr(0, stem_.size() + 1)) == stem_ + ".") {
          log_->Line("SKIPPED \"" + name + "\" in " + source.dir.string() +
                     " is not a packet name; left where it is");
        }
        continue;
      }
      fs::path path = source.dir / name;
      struct stat st {};
      // lstat sees a link as a link. A name gone since the listing is skipped without a line.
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
      // The time is the one lstat saw for the name, which the sort below uses.
      candidates.push_back({path, name, st.st_mtim, DupNumber(name)});
    }
    // Oldest first: by the sender's file time (binkd keeps it), then by binkd's duplicate
    // number.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
      if (a.mtime.tv_sec != b.mtime.tv_sec) return a.mtime.tv_sec < b.mtime.tv_sec;
      if (a.mtime.tv_nsec != b.mtime.tv_nsec) return a.mtime.tv_nsec < b.mtime.tv_nsec;
      // For example, two files with the same second and nanosecond are put in order by binkd's
      // duplicate number, 0 before 1, and then by name.
      if (a.dup != b.dup) return a.dup < b.dup;
      return a.name < b.name;
    });
    for (const Candidate& c : candidates) {
      if (!go_on) break;
      go_on = TakeOne(source, c);
    }
  }
  // The summary line is written only when nothing was taken and the inbound is a folder. A failure
  // is named before packets left busy, and those before "no new packets".
  if (taken_ > 0 || KindOf(o_.inbound) != Kind::kFolder) return;
  if (take_failed_) {
    log_->Line(
        "INBOUND nothing taken: see the ERROR above; what was not taken stays in inbound "
        "for the next run");
  } else if (left_busy_ > 0) {
    log_->Line("INBOUND nothing taken: " + std::to_string(left_busy_) +
               " packet(s) still being written, left for the next run");
  } else {
    log_->Line("INBOUND no new packets");
  }
}

// Entries in received/ are second names of queued files, so removing one here frees no bytes while
// the queue still holds that file.
void Night::PruneReceived() {
  std::vector<std::string> names = NamesIn(Spool("received"));
  if (names.size() <= kReceivedKept) return;
  for (size_t i = 0; i + kReceivedKept < names.size(); ++i) {
    unlink((Spool("received") / names[i]).c_str());
  }
}

// Only a hub with members keeps this record. It starts empty when the seen-dates file is missing
// or larger than 1 MiB, and it is written back whole after the members are checked.
void Night::NoteQuietMembers() {
  if (!o_.hub || o_.members.empty()) return;
  SeenDates seen;
  if (std::optional<std::string> text = ReadSmallFile(Spool(kSeenFileName), 1 << 20)) {
    seen = ParseSeenDates(*text);
  }
  for (const QuietMember& q : UpdateSeenDates(seen, o_.members, taken_nodes_, Today())) {
    log_->Line("QUIET member " + q.member.address + " (node " + q.member.node +
               "): no packet for " + std::to_string(q.nights) + " night(s), none taken since " +
               q.since + "; ask its sysop (its event, its binkd, its link)");
  }
  // A failed write is only logged: the night's exit code stays as it is.
  if (int err = ReplaceDurably(Spool(kSeenFileName), FormatSeenDates(seen)); err != 0) {
    log_->Line("ERROR cannot write " + Spool(kSeenFileName).string() + " (" + Problem(err) + ")");
  }
}

}  // namespace nightly
