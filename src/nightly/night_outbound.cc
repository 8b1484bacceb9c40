// The way out: what binkd has sent, the spool copy of SCORLINK's packet, the attach lists,
// the poll.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "nightly/night.h"
#include "nightly/packet_names.h"
#include "nightly/programs.h"
#include "nightly/quiet_members.h"
#include "nightly/spool_files.h"
#include "platform/durable_file.h"
#include "platform/errors.h"
#include "platform/path_resolver.h"

namespace nightly {

namespace {

struct AttachedCount {
  int waiting = 0;  // packets binkd has not sent yet
  int gone = 0;     // packets binkd has sent, their emptied folders now removed
};

// Looks through a link's out/<slug>/attached: binkd deletes a file it has sent, so a numbered
// folder left empty is a packet sent (the folder is removed) and one with a file in it is
// waiting. A folder that is not a real one is not looked into.
AttachedCount SweepAttached(const fs::path& attached) {
  AttachedCount count;
  if (KindOf(attached) != Kind::kFolder) return count;
  for (const std::string& s : NamesIn(attached)) {
    if (KindOf(attached / s) != Kind::kFolder) continue;
    if (!NamesIn(attached / s).empty()) {
      ++count.waiting;
    } else if (rmdir((attached / s).c_str()) == 0) {
      ++count.gone;
    }
  }
  return count;
}

// The last line binkd printed with words in it, without its time stamp and process number
// ("! 17:45 [16497] error in configuration, aborting" -> "error in configuration, aborting").
std::string LastWords(const std::string& text) {
  std::string last;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (size_t pid = line.find("] "); pid != std::string::npos && line.find('[') < pid) {
      line = line.substr(pid + 2);
    }
    if (line.find_first_not_of(" \t") != std::string::npos) last = line;
    start = end + 1;
  }
  return SafeLogText(last, 300);
}

}  // namespace

void Night::NoticeSent() {
  for (const std::string& link : o_.links) {
    const auto [waiting, gone] = SweepAttached(Spool("out") / LinkSlug(link) / "attached");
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
    // binkd keeps each zone's links apart: the main zone's in the outbound named, another
    // zone's in OUTBOUND.ZZZ beside it (named from the outbound as binkd is told it).
    const int zone = ZoneOf(link).value_or(o_.main_zone);
    const fs::path zone_outbound =
        zone == o_.main_zone ? outbound_ : ZoneOutbound(o_.outbound, zone, o_.main_zone);
    std::optional<fs::path> flo = FloPath(zone_outbound, link);
    if (!flo) {
      log_->Line("NOT-ATTACHED " + link + " is not an FTN address (zone:net/node[.point]); " +
                 count + " packet(s) stay in the spool");
      failed = true;
      continue;
    }
    std::error_code ec;
    if (KindOf(zone_outbound) == Kind::kMissing) fs::create_directories(zone_outbound, ec);
    if (KindOf(zone_outbound) == Kind::kFolder && KindOf(flo->parent_path()) == Kind::kMissing) {
      fs::create_directory(flo->parent_path(), ec);
    }
    if (KindOf(flo->parent_path()) != Kind::kFolder) {
      const fs::path& where =
          KindOf(zone_outbound) != Kind::kFolder ? zone_outbound : flo->parent_path();
      log_->Line("NOT-ATTACHED outbound " + where.string() + " cannot be created: it " +
                 WhatIsThere(where) + (ec ? " (" + ec.message() + ")" : std::string()) + "; " +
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
      if (platform::RenameNoReplace(pending / s, attached / s) != 0) {
        log_->Line("NOT-ATTACHED cannot move " + (pending / s).string() +
                   "; kept for the next run");
        failed = true;
        break;
      }
      lines += "^" + (attached / s / file).string() + "\n";
      moved.emplace_back(s, file);
    }
    if (!moved.empty()) {
      // The .flo names the packets under attached/, so those names go to the disk first.
      platform::SyncFolderOf(attached / moved.front().first);
      // The attach list is replaced whole, so one that exists but cannot be read must stay as
      // it is: what binkd has attached there from elsewhere would be lost with it.
      std::string existing;
      int err = 0;
      const char* step = "write ";
      if (std::optional<std::string> text = ReadSmallFile(*flo, 16 << 20)) {
        existing = std::move(*text);
      } else if (errno == ELOOP || errno == ENODEV) {
        log_->Line("REFUSED " + flo->string() +
                   " is not a regular file (a symbolic link?); a new "
                   "attach list replaces it, and what it points to is not touched");
      } else if (errno != ENOENT) {
        err = errno;
        step = "read ";
      }
      if (err == 0) err = ReplaceDurably(*flo, FloWithLines(existing, lines));
      if (err != 0) {
        for (const auto& [s, file] : moved) platform::RenameNoReplace(attached / s, pending / s);
        log_->Line("NOT-ATTACHED cannot " + std::string(step) + flo->string() + " (" +
                   Problem(err) + "); " + std::to_string(moved.size()) +
                   " packet(s) stay in the spool for the next run");
        failed = true;
      } else {
        for (const auto& [s, file] : moved) {
          log_->Line("ATTACHED " + file + " as out/" + slug + "/attached/" + s + " for " + link +
                     " in " + flo->string());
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
               (o_.binkd.empty()
                    ? std::string("not on PATH, nor in /usr/sbin, /usr/local/sbin or /sbin")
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
  // What binkd prints is kept, so its own reason for stopping can be named.
  fs::path screen = Spool("binkd.screen");
  const int rc = RunToScreen(argv, "", screen);
  if (rc == 127) {
    log_->Line("POLL " + binkd +
               " could not be run; packets stay attached for the BBS's own binkd");
    SetStatus(kExitPollFailed);
    return;
  }
  // binkd ends with 0 whether or not the link answered; any other exit is binkd stopping on
  // an error of its own (its configuration, its folders), which no link can mend.
  if (rc != 0) {
    std::string said;
    if (std::optional<std::string> text = ReadSmallFile(screen, 1 << 20)) said = LastWords(*text);
    log_->Line("POLL binkd stopped with exit code " + std::to_string(rc) +
               (said.empty() ? std::string(" and said nothing") : ": \"" + said + "\"") +
               " (its output is in " + screen.string() + "); " + o_.poll_config +
               " needs the sysop; nothing was sent now, packets stay attached for the BBS's own "
               "binkd");
    SetStatus(kExitPollFailed);
    return;
  }
  // Its exit code says nothing about the link, so what is still attached afterwards is what
  // tells.
  for (const std::string& link : o_.links) {
    const int left = SweepAttached(Spool("out") / LinkSlug(link) / "attached").waiting;
    if (left == 0) {
      log_->Line("POLL " + link + ": everything attached has been sent");
    } else {
      log_->Line("POLL " + link + ": " + std::to_string(left) +
                 " packet(s) not sent (link down, wrong password or busy: see binkd's log); they "
                 "stay attached");
    }
  }
}

}  // namespace nightly
