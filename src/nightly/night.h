#ifndef NIGHTLY_NIGHT_H_
#define NIGHTLY_NIGHT_H_

// One run of the nightly event (see nightly_run.h): the state a night carries from step to
// step. Its steps live in three files: taking packets in (night_inbound.cc), SCORLINK's
// rounds (nightly_run.cc), and the way out to binkd (night_outbound.cc).

#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "nightly/nightly_options.h"
#include "nightly/nightly_run.h"
#include "nightly/spool_files.h"

namespace nightly {

namespace fs = std::filesystem;

// The run's words for why a file could not be used.
std::string Problem(int err);

struct Source {
  fs::path dir;
  const Member* member = nullptr;  // the link whose own inbound this is
  bool refuse_all = false;         // binkd's common inbound at a hub that knows its members
  bool shared = false;             // named for two links: nothing is taken from it
};

struct Candidate {
  fs::path path;
  std::string name;
  struct timespec mtime {};
  long dup = 0;
};

// Whether a file in an inbound is done being written, and if not, why.
struct Settled {
  bool done = true;
  std::string why;  // when not done
};

// What came of copying a file from an inbound into the spool (Night::CopySettled).
struct SpoolCopy {
  enum class Outcome {
    kCopied,       // `name` in the spool folder holds the file's bytes
    kLeft,         // still being written: left where it is, for the next run
    kNotNumbered,  // no number for it (`err`): nothing copied
    kNotCopied,    // the copy failed (`err`): nothing of it left in the spool
  };
  Outcome outcome = Outcome::kCopied;
  std::string name;  // its name in the spool folder, once numbered
  int err = 0;       // the errno of the step that failed
};

class Night {
 public:
  Night(const Options& o, std::ostream& out) : given_(o), o_(o), out_(out) {}
  int Run();

 private:
  std::string ModeWord() const { return o_.hub ? "hub" : "node"; }
  fs::path Spool(std::string_view sub) const { return o_.spool / sub; }
  std::string FromWhere(const Source& source) const;
  // EnsureRealFolder, with a line for what had to be set aside.
  bool RealFolder(const fs::path& dir);
  // The first trouble of the night is its exit code. A mild one (a mended counter, a web page
  // not written: the night went on) gives way to any trouble that is not.
  static bool Mild(int code) { return code == kExitRepaired || code == kExitWebNotWritten; }
  void SetStatus(int code) {
    if (status_ == kExitDone || (Mild(status_) && !Mild(code))) status_ = code;
  }
  std::optional<long> NextSeq();
  // The command line's folders, once: links the sysop made resolved (and said), a link named
  // twice made one, inbounds named for two links found.
  void CheckCommandLine();
  // Whether the file `fd` (as `st` saw it) has stopped changing.
  Settled WaitSettled(int fd, const struct stat& st);
  void ReadOwnPacketName();
  // Hub: each --member's node number is one IBBSNode.HUB lists.
  void CheckMembers();
  void NoticeSent();
  // Queued packets whose number is past what a spool name holds (given by a damaged counter)
  // are numbered again, so the rounds take them.
  void RenumberStranded();
  void TakeFromInbounds();
  // false: stop taking (a step could not be written; the rest waits for the next night)
  bool TakeOne(const Source& source, const Candidate& c);
  bool KeepRefused(const fs::path& from, const std::string& name, const std::string& why);
  // A file could not be taken from an inbound: `line` goes into the log, the run ends with
  // kExitNotAttached and take_failed_ is set.
  void TakeFailed(const std::string& line);
  // Copies the regular file `fd` (`st` as opened; `name` in the inbound `from_dir`) into the
  // spool's `sub` under the next number, unless it is still being written: before the copy
  // (WaitSettled) or while it is copied (the copy then dropped), the file is left where it is
  // with a LEFT line in the log, and counted in left_busy_.
  SpoolCopy CopySettled(int fd, const struct stat& st, const std::string& name,
                        const fs::path& from_dir, std::string_view sub);
  void RefuseLink(const fs::path& dir, const std::string& name, const std::string& where);
  void PruneReceived();
  void NoteQuietMembers();
  void Rounds();
  // `scorlink_log` is SCORLINK.LOG as found in the door folder before the round.
  bool RunScorlinkOnce(int round, const fs::path& scorlink_log);
  // Runs `argv` in `dir` ("" for here) with what it prints kept in `screen` (written under a
  // scratch name, flushed and renamed into place); returns its exit code, 127 when it could
  // not be run.
  int RunToScreen(const std::vector<std::string>& argv, const fs::path& dir,
                  const fs::path& screen);
  void KeepTroubledPackets(const std::map<std::string, std::string>& placed,
                           const fs::path& scorlink_log, uint64_t log_from);
  void SpoolExport();
  void Attach();
  void Poll();
  std::string ScorlinkProgram() const;
  fs::path ScorlinkLogPath() const;

  const Options& given_;  // as the command line gave it, for the lines that name options
  Options o_;             // the same, folders resolved once at the start
  std::ostream& out_;
  std::unique_ptr<NightLog> log_;
  int status_ = kExitDone;
  std::string stem_;
  std::string own_packet_;
  std::optional<long> last_seq_;
  bool scorlink_ok_ = false;
  fs::path outbound_;  // --outbound, a link the sysop made resolved
  std::set<fs::path> shared_inbounds_;
  size_t taken_ = 0;
  size_t left_busy_ = 0;  // packets left in an inbound because they were still being written
  bool take_failed_ = false;
  bool web_not_written_told_ = false;  // said once on standard error, however many rounds
  std::set<std::string> taken_nodes_;
};

}  // namespace nightly

#endif  // NIGHTLY_NIGHT_H_
