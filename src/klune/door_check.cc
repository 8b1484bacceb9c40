#include "klune/door_check.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

#include "dropfiles/conversions.h"
#include "dropfiles/drop_file_kind.h"
#include "hatchway/error_log.h"
#include "hatchway/startup.h"
#include "klune/blackout.h"
#include "klune/game_settings.h"
#include "klune/jackpot.h"
#include "klune/player_record.h"
#include "platform/dos_errors.h"
#include "platform/errors.h"
#include "platform/path_resolver.h"
#include "scoreboard/score_export.h"
#include "scoreboard/score_file.h"
#include "scoreboard/top_players.h"

namespace klune {

namespace fs = std::filesystem;

namespace {

// Both names are resolved inside the door folder with ResolvePathIn.
constexpr char kHubListName[] = "IBBSNode.HUB";
constexpr char kScorlinkLogName[] = "SCORLINK.LOG";

// The user's uid, primary gid, name and every group it belongs to; UserMay uses the group list to
// pick the group bits.
struct Account {
  uid_t uid = 0;
  gid_t gid = 0;
  std::string name;
  std::vector<gid_t> groups;
};

// Returns nullopt when getpwnam knows no such user.
std::optional<Account> AccountNamed(const std::string& name) {
  const passwd* pw = getpwnam(name.c_str());
  if (pw == nullptr) return std::nullopt;
  // The name is copied out of the passwd entry before getgrouplist runs.
  Account a{pw->pw_uid, pw->pw_gid, pw->pw_name, {}};
  int count = 64;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  // When the buffer is too small, getgrouplist returns -1 and sets count to the number it needs;
  // the buffer then grows to count + 64 and the call is tried again.
  while (getgrouplist(pw->pw_name, pw->pw_gid, groups.data(), &count) < 0) {
    groups.resize(static_cast<size_t>(count) + 64);
    count = static_cast<int>(groups.size());
  }
  // Shrinks the list to the number of groups actually filled in.
  groups.resize(static_cast<size_t>(count));
  a.groups = groups;
  return a;
}

using platform::GroupName;
using platform::UserName;

// The low twelve bits as four octal digits, so a setgid folder with mode 770 shows as 2770.
std::string Mode(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// What `who` may do with a file of `st` under the ordinary Unix rules: the owner's bits for
// its owner, the group's for a member, the others' for anyone else; root may do anything.
bool UserMay(const struct stat& st, const Account& who, unsigned bits) {
  // bits use the "others" positions (4 read, 2 write, 1 search), and shifting by 6 or 3 lines up
  // the owner's or the group's triad. Only the first class that applies is tested, so an owner
  // without the bits is refused even when the group bits would allow it.
  if (who.uid == 0) return true;
  if (st.st_uid == who.uid) return ((st.st_mode >> 6) & bits) == bits;
  if (std::find(who.groups.begin(), who.groups.end(), st.st_gid) != who.groups.end())
    return ((st.st_mode >> 3) & bits) == bits;
  return (st.st_mode & bits) == bits;
}

// True only when the file's group is exactly gid and its group bits cover all of bits; membership
// of other groups does not count here.
bool GroupMay(const struct stat& st, gid_t gid, unsigned bits) {
  return st.st_gid == gid && ((st.st_mode >> 3) & bits) == bits;
}

// Strips only spaces and tabs; a line of blanks alone becomes empty.
std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The whole text must match the pattern, not just a part of it; the pattern is compiled again on
// every call.
bool Matches(const std::string& text, const char* pattern) {
  return std::regex_match(text, std::regex(pattern));
}

// Holds references to the options, the output stream and the account, so all three must outlive
// it.
class Checker {
 public:
  Checker(const DoorCheckOptions& o, std::ostream& out, const Account& user, gid_t group)
      : o_(o), out_(out), user_(user), group_(group) {}

  int problems() const { return problems_; }

  // Only problems are counted; a fix is printed only when one is given.
  void Problem(const std::string& what, const std::string& fix) {
    ++problems_;
    out_ << "problem: " << what << "\n";
    if (!fix.empty()) out_ << "  fix: " << fix << "\n";
  }
  // Notes are printed but do not count toward the problem total.
  void Note(const std::string& what) { out_ << "note: " << what << "\n"; }

  // The user:group pair used in every chown fix.
  std::string Owners() const { return user_.name + ":" + GroupName(group_); }

  // The folder itself: there, a folder, enterable and writable by the user and the group,
  // setgid so that every file made in it gets the group.
  bool Folder(const fs::path& dir, const std::string& what) {
    struct stat st {};
    const std::string shown = dir.string();
    // A missing folder or a non-folder returns false and makes later missing shared files count as
    // problems.
    if (stat(shown.c_str(), &st) != 0) {
      Problem(what + " " + shown + " does not exist", "sudo mkdir -p " + shown + " && sudo chown " +
                                                          Owners() + " " + shown +
                                                          " && sudo chmod 2770 " + shown);
      return false;
    }
    if (!S_ISDIR(st.st_mode)) {
      Problem(what + " " + shown + " is not a folder", "make " + shown + " a folder");
      return false;
    }
    // Only the first failing permission test is reported, and each of them still returns true,
    // because the folder exists.
    const std::string state = "owner " + UserName(st.st_uid) + ", group " + GroupName(st.st_gid) +
                              ", mode " + Mode(st.st_mode);
    const std::string fix = "sudo chown " + Owners() + " " + shown + " && sudo chmod 2770 " + shown;
    // 3 means write and search, both of which are needed to make files in a folder.
    if (!UserMay(st, user_, 3)) {
      Problem(what + " " + shown + " (" + state + ") is not writable by " + user_.name +
                  ", the BBS's user: the door cannot make its files there",
              fix);
    } else if (!GroupMay(st, group_, 3)) {
      Problem(what + " " + shown + " (" + state + ") is not writable by the group " +
                  GroupName(group_) + ": the nightly event and klune-sysop cannot make files there",
              fix);
    } else if ((st.st_mode & S_ISGID) == 0) {
      Problem(what + " " + shown + " (" + state +
                  ") is not setgid: files made there get their maker's own group, and the "
                  "other users cannot write them",
              "sudo chmod g+s " + shown);
    } else if ((st.st_mode & 07) != 0) {
      Note(what + " " + shown + " (" + state +
           ") is open to every user: anyone who can open a shared file can lock it and hold "
           "the nodes up (mode 2770 closes it)");
    }
    return true;
  }

  // A folder the nightly event makes when it is missing.
  void Spool(const fs::path& dir, const std::string& what) {
    std::error_code ec;
    // An existing spool gets the full folder check; a missing spool whose parent exists is left
    // alone, since the nightly event makes it.
    if (fs::exists(dir, ec)) {
      Folder(dir, what);
    } else if (!fs::exists(dir.parent_path(), ec)) {
      Problem(what + " " + dir.string() + " cannot be made: " + dir.parent_path().string() +
                  " does not exist",
              "sudo mkdir -p " + dir.string() + " && sudo chown " + Owners() + " " + dir.string() +
                  " && sudo chmod 2770 " + dir.string());
    }
  }

  // A file the door (or SCORLINK, the nightly event) reads and writes in place. Missing is
  // fine when the folder lets the user make it.
  void SharedFile(const fs::path& dir, const std::string& name, bool folder_ok) {
    // lstat sees a symbolic link as itself instead of following it to its target.
    const fs::path full = platform::ResolvePathIn(dir, name);
    struct stat st {};
    if (lstat(full.c_str(), &st) != 0) {
      // A missing file is reported only when the folder cannot be used to make it.
      if (!folder_ok) Problem(full.string() + " cannot be made: its folder is not usable", "");
      return;
    }
    const std::string shown = full.string();
    if (S_ISLNK(st.st_mode)) {
      Problem(shown + " is a symbolic link: the door never writes through one",
              "replace it with the file itself");
      return;
    }
    if (!S_ISREG(st.st_mode)) {
      Problem(shown + " is not a plain file", "remove it; the door makes it again");
      return;
    }
    const std::string state = "owner " + UserName(st.st_uid) + ", group " + GroupName(st.st_gid) +
                              ", mode " + Mode(st.st_mode);
    const std::string fix = "sudo chown " + Owners() + " " + shown + " && sudo chmod 660 " + shown;
    // 6 means read and write; the user is tested first, and the group is tested only when the user
    // passes.
    if (!UserMay(st, user_, 6)) {
      Problem(shown + " (" + state + ") cannot be read and written by " + user_.name +
                  ", the BBS's user: callers would be dropped with error " +
                  std::to_string(platform::DosError::kPermissionDenied),
              fix);
    } else if (!GroupMay(st, group_, 6)) {
      Problem(shown + " (" + state + ") cannot be read and written by the group " +
                  GroupName(group_) + " (the nightly event, klune-sysop)",
              fix);
    }
  }

  const DoorCheckOptions& o_;
  std::ostream& out_;
  const Account& user_;
  gid_t group_;
  int problems_ = 0;
};

struct LineRule {
  int line;  // in the file (the framework's four lines first)
  const char* name;
  const char* pattern;  // a line matching it is of its form
  const char* form;     // what the form is, for the problem's text
};

// The game's lines after the framework's four: what each means and its form.
const LineRule kGameRules[] = {
    {5, "reserved", ".*", ""},
    {6, "turns per day", " *0*([1-9][0-9]{0,2}) *", "a number from 1 to 999"},
    {7, "days unused turns carry over", " *[0-9]{1,2} *", "a number from 0 to 27"},
    {8, "top-players bulletin (plain)", " *[^ ].*", "a file name or NONE"},
    {9, "top-players bulletin (ANSI)", " *[^ ].*", "a file name or NONE"},
    {10, "hall-of-fame copy (plain)", " *[^ ].*", "a file name or NONE"},
    {11, "hall-of-fame copy (ANSI)", " *[^ ].*", "a file name or NONE"},
    {12, "reserved", ".*", ""},
    {13, "idle minutes before a caller is dropped", " *[0-9]+(\\.[0-9]*)? *",
     "a number of minutes (2 to 4; others become about 5)"},
    {14, "minutes per game", " *[0-9]+ *", "a number of minutes (0: all the caller has left)"},
    {15, "monthly reset", " *[YyNn] *", "Y or N"},
    {16, "sysop plays without limit", " *[YyNn] *", "Y or N"},
};

// Appends to lines without clearing them. It drops one trailing CR from each line and stops at the
// first Ctrl-Z, keeping the text before it only when that text is not empty. It returns false only
// when the file cannot be opened.
bool ReadLines(const fs::path& path, std::vector<std::string>& lines) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (const size_t eof = line.find('\x1a'); eof != std::string::npos) {
      line.resize(eof);
      if (!line.empty()) lines.push_back(line);
      break;
    }
    lines.push_back(line);
  }
  return true;
}

// Shell-like words of one command line (quotes and backslashes as sh reads them).
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  char quote = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      if (c == quote) {
        quote = 0;
      } else {
        word += c;
      }
    } else if (c == '\'' || c == '"') {
      quote = c;
      in_word = true;
    } else if (c == '\\' && i + 1 < text.size()) {
      word += text[++i];
      in_word = true;
    } else if (c == ' ' || c == '\t' || c == ';' || c == '&' || c == '|') {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

// Paths that do not exist or cannot be compared count as different.
bool SameFolder(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec) && !ec;
}

// One nightly event found: where, and the folders its words name.
struct NightlyLine {
  std::string where;
  std::map<std::string, std::string> options;  // --spool DIR and the like
  std::string web_dir;                         // SCORLINK_WEB=DIR
};

// The value of each --option of `words` from the scorlink-nightly word on.
void TakeNightlyWords(const std::vector<std::string>& words, NightlyLine& found) {
  bool after = false;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w.starts_with("SCORLINK_WEB=")) found.web_dir = w.substr(13);
    if (fs::path(w).filename() == "scorlink-nightly") after = true;
    if (!after || !w.starts_with("--")) continue;
    if (const size_t eq = w.find('='); eq != std::string::npos) {
      found.options[w.substr(0, eq)] = w.substr(eq + 1);
    } else if (i + 1 < words.size() && !words[i + 1].starts_with("--")) {
      found.options[w] = words[i + 1];
    }
  }
}

// root is prefixed to every system path, so another tree can stand in for the system. A cron
// folder that is missing adds no files, because the iterator is given an error code.
std::vector<NightlyLine> FindNightlyLines(const fs::path& root, const fs::path& door) {
  std::vector<NightlyLine> found;
  std::vector<fs::path> cron_files = {root / "etc/crontab"};
  std::error_code ec;
  for (const fs::path& dir : {root / "var/spool/cron/crontabs", root / "etc/cron.d"}) {
    for (const auto& entry : fs::directory_iterator(dir, ec)) cron_files.push_back(entry.path());
  }
  for (const fs::path& file : cron_files) {
    std::vector<std::string> lines;
    if (!ReadLines(file, lines)) continue;
    for (size_t n = 0; n < lines.size(); ++n) {
      const std::string line = Trim(lines[n]);
      // Comment lines and lines without scorlink-nightly are skipped; of the rest, only those
      // whose --door-dir is this same folder are kept.
      if (line.starts_with('#') || line.find("scorlink-nightly") == std::string::npos) continue;
      NightlyLine one;
      one.where = file.string() + " line " + std::to_string(n + 1);
      TakeNightlyWords(Words(line), one);
      const auto dir = one.options.find("--door-dir");
      if (dir != one.options.end() && SameFolder(dir->second, door)) found.push_back(one);
    }
  }
  // The league unit: /etc/klune/league-INSTANCE.conf, INSTANCE being the folder as
  // systemd-escape --path writes it.
  for (const auto& entry : fs::directory_iterator(root / "etc/klune", ec)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("league-") || !name.ends_with(".conf")) continue;
    // Strips "league-" (7 characters) and ".conf" (5), and undoes the path escape: \x2d becomes
    // '-' and '-' becomes '/'. So league-srv-bbs-door\x2dpit.conf names /srv/bbs/door-pit.
    std::string instance = name.substr(7, name.size() - 12), dir = "/";
    for (size_t i = 0; i < instance.size(); ++i) {
      if (instance.compare(i, 4, "\\x2d") == 0) {
        dir += '-';
        i += 3;
      } else {
        dir += instance[i] == '-' ? '/' : instance[i];
      }
    }
    if (!SameFolder(dir, door)) continue;
    NightlyLine one;
    one.where = entry.path().string();
    std::vector<std::string> lines;
    ReadLines(entry.path(), lines);
    // Starting with the command word makes TakeNightlyWords read every word after it as an option.
    std::vector<std::string> words = {"scorlink-nightly"};
    for (const std::string& line : lines) {
      const std::string t = Trim(line);
      if (t.starts_with("LEAGUE_OPTIONS=")) {
        // The value is quoted as a whole in the file, and split into words by systemd.
        for (const std::string& quoted : Words(t.substr(15))) {
          for (const std::string& w : Words(quoted)) words.push_back(w);
        }
      } else if (t.starts_with("SCORLINK_WEB=")) {
        // Words removes any quotes around the value, and substr(13) drops the "SCORLINK_WEB="
        // prefix.
        const std::vector<std::string> value = Words(t);
        if (!value.empty()) one.web_dir = value[0].substr(13);
      }
    }
    TakeNightlyWords(words, one);
    // A league unit is kept because its file name matched the folder; it has no --door-dir to
    // test.
    found.push_back(one);
  }
  return found;
}

}  // namespace

// Returns a usage error without checking anything when the user or the group is unknown; otherwise
// every check runs, and result.problems counts what was reported.
DoorCheckResult CheckDoorFolder(const DoorCheckOptions& options, std::ostream& out) {
  DoorCheckResult result;
  std::error_code ec;
  const fs::path folder = fs::absolute(options.folder, ec).lexically_normal();
  // The trailing slash is dropped for display and for stat, except for the root folder "/".
  const std::string folder_text = folder.string().size() > 1 && folder.string().ends_with('/')
                                      ? folder.string().substr(0, folder.string().size() - 1)
                                      : folder.string();

  // With no user given, the user is whoever runs the check.
  std::optional<Account> user =
      AccountNamed(options.user.empty() ? UserName(geteuid()) : options.user);
  if (!user) {
    out << "klune-sysop check: no user " << options.user << " on this system\n";
    result.usage_error = true;
    return result;
  }
  struct stat folder_st {};
  const bool folder_there = stat(folder_text.c_str(), &folder_st) == 0;
  // The group is the folder's own group when the folder exists, otherwise the user's primary
  // group; an explicit group overrides both.
  gid_t group = folder_there ? folder_st.st_gid : user->gid;
  if (!options.group.empty()) {
    const struct group* gr = getgrnam(options.group.c_str());
    if (gr == nullptr) {
      out << "klune-sysop check: no group " << options.group << " on this system\n";
      result.usage_error = true;
      return result;
    }
    group = gr->gr_gid;
  }
  Checker check(options, out, *user, group);
  out << "Checking " << folder_text << " for the user " << user->name << " and the group "
      << GroupName(group) << ".\n";
  // Reported without stopping, since the remaining checks still apply.
  if (std::find(user->groups.begin(), user->groups.end(), group) == user->groups.end()) {
    check.Problem("the user " + user->name + " is not in the group " + GroupName(group) +
                      ": files the nightly event or klune-sysop make would be closed to it",
                  "sudo usermod -aG " + GroupName(group) + " " + user->name);
  }
  const bool folder_ok = check.Folder(folder_text, "the door folder");

  // The configuration, line by line.
  std::vector<std::string> lines;
  const fs::path config_path = platform::ResolvePathIn(folder, options.config);
  bool config_read = false;
  struct stat config_st {};
  // A missing or unreadable configuration is reported; a RuntimeError while reading it leaves
  // config_read false, and then every line check below is skipped.
  if (stat(config_path.c_str(), &config_st) != 0) {
    check.Problem("the configuration file " + config_path.string() + " does not exist",
                  "sudo -u " + user->name + " cp /usr/share/klune/KLUNE.CFG " + folder_text +
                      "/ and edit it");
  } else if (!UserMay(config_st, *user, 4)) {
    check.Problem("the configuration file " + config_path.string() + " (owner " +
                      UserName(config_st.st_uid) + ", group " + GroupName(config_st.st_gid) +
                      ", mode " + Mode(config_st.st_mode) + ") cannot be read by " + user->name,
                  "sudo chown " + check.Owners() + " " + config_path.string() +
                      " && sudo chmod 660 " + config_path.string());
  } else {
    // As the door reads it, so each line checked is the line the door takes.
    try {
      lines = hatchway::ReadConfigFile(config_path.string());
      config_read = true;
    } catch (const platform::RuntimeError&) {
      config_read = false;
    }
  }

  std::string config_name = config_path.filename().string();
  // Lines are numbered from 1; asking for a line past the end gives nullopt, so missing lines are
  // reported once, by the count check, and not once per rule.
  auto line_at = [&lines](int n) -> std::optional<std::string> {
    if (n < 1 || static_cast<size_t>(n) > lines.size()) return std::nullopt;
    return lines[static_cast<size_t>(n) - 1];
  };
  std::vector<std::string> bulletins;
  int node_number = 0;
  std::string node_text;
  if (config_read) {
    const auto env = [](const std::string& name) -> std::string {
      const char* value = std::getenv(name.c_str());
      if (value) return value;
      // Set per node by the BBS: node 1 stands for them all.
      return name == "PCBNODE" || name == "WCNODEID" ? "1" : "";
    };
    const std::string first = line_at(1).value_or("");
    const bool gtuser = hatchway::ExpandDropFilePath(first, env).ends_with("GTUSER.BBS");
    const int offset = gtuser ? 2 : 0;  // GTUSER.BBS takes lines 5 and 6 for itself
    const int wanted = 4 + offset + kGameLineCount;
    if (static_cast<int>(lines.size()) < wanted) {
      check.Problem(config_name + " has " + std::to_string(lines.size()) + " lines, not " +
                        std::to_string(wanted) + ": lines " + std::to_string(lines.size() + 1) +
                        " to " + std::to_string(wanted) + " are missing",
                    "add them from /usr/share/klune/KLUNE.CFG");
    }
    // Framework lines.
    const char* const names[] = {"the drop file", "the BBS's name", "the sysop's first name",
                                 "the sysop's last name"};
    for (int n = 1; n <= 4; ++n) {
      const std::optional<std::string> text = line_at(n);
      // Only a line that is present but blank is reported here; a missing line was already counted
      // above.
      if (text && Trim(*text).empty()) {
        check.Problem(
            config_name + " line " + std::to_string(n) + " (" + names[n - 1] + ") is empty",
            "write " + std::string(names[n - 1]) + " on line " + std::to_string(n));
      }
    }
    // Line 1's drop file.
    if (!Trim(first).empty()) {
      const std::string expanded = hatchway::ExpandDropFilePath(first, env);
      if (first.find('%') != std::string::npos) {
        out << "note: line 1 (\"" << first << "\") is checked as node 1: " << expanded << "\n";
      }
      const dropfiles::DropFileKindNumber kind = dropfiles::ChooseDropFileKind(expanded);
      if (kind == dropfiles::kKindUnknown) {
        check.Problem(config_name + " line 1 (the drop file) holds \"" + first +
                          "\", which names no drop file the door knows",
                      "name the BBS's drop file: DOOR.SYS, DOOR32.SYS, DORINFO1.DEF, "
                      "CALLINFO.BBS, PCBOARD.SYS, SFDOORS.DAT, TRIBBS.SYS, GTUSER.BBS or "
                      "USERINFO.DAT (or give --dropfile PATH to the door)");
      } else {
        const fs::path drop_full = platform::ResolvePathIn(folder, expanded);
        struct stat st {};
        struct stat dir_st {};
        const fs::path drop_dir = drop_full.parent_path();
        const bool written_back = dropfiles::DropFileKindOf(kind).WrittenBack();
        // A missing folder or a missing file is only a note, because the BBS writes the drop file
        // when a caller opens the door, or names it with --dropfile. A file that is there but
        // unreadable is a problem.
        if (stat(drop_dir.c_str(), &dir_st) != 0) {
          // The start scripts of the manual give the door --dropfile, which line 1 gives way to.
          check.Note("the drop file's folder " + drop_dir.string() +
                     " (line 1) does not exist: the BBS must give the door --dropfile PATH, "
                     "or line 1 must name the drop file");
        } else if (stat(drop_full.c_str(), &st) != 0) {
          check.Note("the drop file " + drop_full.string() +
                     " is not there now: the BBS writes it when a caller opens the door");
        } else if (!UserMay(st, *user, 4)) {
          check.Problem("the drop file " + drop_full.string() + " (owner " + UserName(st.st_uid) +
                            ", mode " + Mode(st.st_mode) + ") cannot be read by " + user->name,
                        "let the BBS write it as " + user->name);
        }
        // Only drop file kinds that are written back need the user to be able to write their
        // folder.
        if (written_back && stat(drop_dir.c_str(), &dir_st) == 0 && !UserMay(dir_st, *user, 3)) {
          check.Problem("the drop file's folder " + drop_dir.string() + " (owner " +
                            UserName(dir_st.st_uid) + ", mode " + Mode(dir_st.st_mode) +
                            ") is not writable by " + user->name +
                            ": the door writes the drop file back there",
                        "sudo chown " + user->name + " " + drop_dir.string());
        }
      }
    }
    // The game's lines.
    for (const LineRule& rule : kGameRules) {
      const int n = rule.line + offset;
      const std::optional<std::string> text = line_at(n);
      if (!text) continue;
      if (!Matches(*text, rule.pattern)) {
        check.Problem(config_name + " line " + std::to_string(n) + " (" + rule.name + ") holds \"" +
                          *text + "\", not " + rule.form,
                      std::string("write ") + rule.form + " on line " + std::to_string(n));
      }
      if (rule.line >= 8 && rule.line <= 11) {
        const std::string name = Trim(*text);
        if (!name.empty() && dropfiles::UpperCase(name) != "NONE") bulletins.push_back(name);
      }
    }
    // The rule's pattern allows up to 99, so the limit of 27 is tested here; stoi cannot fail,
    // because the pattern guarantees one or two digits.
    if (const std::optional<std::string> carry = line_at(7 + offset);
        carry && Matches(*carry, " *[0-9]{1,2} *") && std::stoi(Trim(*carry)) > 27) {
      check.Problem(config_name + " line " + std::to_string(7 + offset) +
                        " (days unused turns carry over) holds \"" + *carry +
                        "\", not a number from 0 to 27",
                    "write a number from 0 to 27 on line " + std::to_string(7 + offset));
    }
    for (int i = 0; i < 10; ++i) {
      const int n = 17 + offset + i;
      const std::optional<std::string> text = line_at(n);
      // As the game reads it: nine characters exactly, no blanks around them.
      if (text && !Matches(*text, "[0-9]{3}=[0-9]{2}/[0-9]{2}")) {
        check.Problem(config_name + " line " + std::to_string(n) +
                          " (security level, turns and minutes) holds \"" + *text +
                          "\", not LLL=TT/MM",
                      "write LLL=TT/MM (000=00/00 for none) on line " + std::to_string(n));
      }
    }
    // A blackout line must pass BlackoutLineValid as well as the pattern, which allows the literal
    // XXXX/YYYY or two times with hours 00-23 and minutes 00-59, such as 2300/2359.
    for (int i = 0; i < 5; ++i) {
      const int n = 27 + offset + i;
      const std::optional<std::string> text = line_at(n);
      // As the game reads it: a line it refuses ends every call with a configuration error.
      if (text && (!BlackoutLineValid(*text) || !Matches(*text,
                                                         "XXXX/YYYY|([01][0-9]|2[0-3])[0-5][0-9]/"
                                                         "([01][0-9]|2[0-3])[0-5][0-9]"))) {
        check.Problem(config_name + " line " + std::to_string(n) + " (blackout period) holds \"" +
                          *text + "\", not HHMM/HHMM with the start before the end",
                      "write HHMM/HHMM (XXXX/YYYY for none) on line " + std::to_string(n));
      }
    }
    // A non-zero node must be written as exactly three digits; a zero written as anything other
    // than blanks and zeros is reported as no number.
    if (const std::optional<std::string> node = line_at(32 + offset)) {
      node_text = *node;
      node_number = RoundToInt(NumericValue(*node));
      if (node_number != 0 && !Matches(*node, "[0-9]{3}")) {
        check.Problem(config_name + " line " + std::to_string(32 + offset) +
                          " (inter-BBS node number) holds \"" + *node +
                          "\", not three digits: the packets would be named KLUNE0." + *node +
                          " and the hub cannot match them",
                      "write the node number as three digits, such as 001");
      } else if (node_number == 0 && !Matches(*node, " *0+ *")) {
        check.Problem(config_name + " line " + std::to_string(32 + offset) +
                          " (inter-BBS node number) holds \"" + *node +
                          "\", which is no number: inter-BBS play is off",
                      "write 000 for no inter-BBS play, or the node number such as 001");
      }
    }
  }

  // The shared files: made by the first node that needs them, then written by every node.
  std::vector<std::string> shared = {kPlayerFileName, kJackpotFileName,
                                     std::string(hatchway::kErrorLogName),
                                     scoreboard::kFameFileName, scoreboard::kFameAnsiFileName};
  for (const std::string& b : bulletins) shared.push_back(b);
  // The local score file and the SCORLINK log matter only when inter-BBS play is on.
  if (node_number != 0) {
    shared.push_back(scoreboard::kLocalScoreFile);
    shared.push_back(kScorlinkLogName);
  }
  for (const std::string& name : shared) {
    const fs::path full = platform::ResolvePathIn(folder, name);
    // A file named into another folder needs that folder to exist and to be writable by the user;
    // otherwise it is reported and the file itself is not checked.
    if (!SameFolder(full.parent_path(), folder)) {
      struct stat dir_st {};
      if (stat(full.parent_path().c_str(), &dir_st) != 0) {
        check.Problem(
            "the folder of " + name + " (" + full.parent_path().string() + ") does not exist",
            "make it, or name another file in " + config_name);
        continue;
      }
      if (!UserMay(dir_st, *user, 3)) {
        check.Problem("the folder of " + name + " (" + full.parent_path().string() +
                          ") is not writable by " + user->name,
                      "sudo chown " + check.Owners() + " " + full.parent_path().string());
        continue;
      }
    }
    check.SharedFile(full.parent_path(), full.filename().string(), folder_ok);
  }

  // The league.
  if (node_number != 0) {
    const fs::path hub = platform::ResolvePathIn(folder, kHubListName);
    std::vector<std::string> members;
    // A missing hub list is not reported; each line that is present must have a three-digit
    // number, a separator and a name, as in 002 OTHER BBS.
    if (ReadLines(hub, members)) {
      std::set<std::string> seen;
      for (size_t i = 0; i < members.size(); ++i) {
        const std::string& m = members[i];
        const std::string where = std::string(kHubListName) + " line " + std::to_string(i + 1);
        if (m.empty()) continue;
        if (m.size() < 5 || !Matches(m.substr(0, 3), "[0-9]{3}")) {
          check.Problem(where + " (\"" + m + "\") is not NNN NAME",
                        "write the member's three-digit node number, a blank and its BBS name");
          continue;
        }
        const std::string number = m.substr(0, 3);
        const std::string name = m.substr(4);
        // Compared with the trimmed text of the node line, so this BBS's own number is caught only
        // when it is written the same way.
        if (number == Trim(node_text)) {
          check.Problem(where + " names " + number + ", this BBS's own node number (" +
                            config_name + " line 32)",
                        "give the hub and each member a node number of its own");
        }
        // The set's insert returns false for a number that was already seen.
        if (!seen.insert(number).second) {
          check.Problem(where + " names node " + number + " a second time",
                        "keep one line per member");
        }
        if (name != dropfiles::UpperCase(name) || name.ends_with(' ')) {
          check.Problem(where + " (\"" + name +
                            "\"): the BBS name must be in capitals with no blanks after it, "
                            "or its scores are never matched",
                        "write \"" + dropfiles::UpperCase(Trim(name)) + "\"");
        }
      }
    }
    const std::vector<NightlyLine> nightly = FindNightlyLines(options.system_root, folder);
    std::string web_dir = options.web_dir;
    // With no nightly event found, the default spool folder/nightly is checked as the nightly
    // event would use it.
    if (nightly.empty()) {
      check.Note("inter-BBS play is on (node " + Trim(node_text) +
                 "), but no scorlink-nightly command line for this folder was found in a "
                 "crontab or /etc/klune/league-*.conf");
      check.Spool(folder / "nightly", "the nightly event's spool");
    }
    for (const NightlyLine& n : nightly) {
      out << "note: the nightly event in " << n.where << "\n";
      const auto value = [&n](const std::string& key) -> std::string {
        const auto it = n.options.find(key);
        return it == n.options.end() ? "" : it->second;
      };
      // Each nightly event needs its spool, plus inbound and outbound folders that exist and are
      // writable by the user; with no --spool, folder/nightly is checked.
      const std::string spool = value("--spool");
      check.Spool(spool.empty() ? folder / "nightly" : fs::path(spool),
                  "the nightly event's spool (" + n.where + ")");
      for (const char* key : {"--inbound", "--outbound"}) {
        const std::string dir = value(key);
        struct stat st {};
        if (dir.empty()) {
          check.Problem(n.where + " gives no " + key, std::string("add ") + key + " DIR");
        } else if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
          check.Problem(n.where + ": " + key + " " + dir + " is not a folder",
                        "name binkd's folder there");
        } else if (!UserMay(st, *user, 3)) {
          check.Problem(
              n.where + ": " + key + " " + dir + " (owner " + UserName(st.st_uid) + ", group " +
                  GroupName(st.st_gid) + ", mode " + Mode(st.st_mode) + ") is not writable by " +
                  user->name,
              "add " + user->name + " to binkd's group and make the folder group-writable");
        }
      }
      // The last nightly event that gives SCORLINK_WEB overrides the web folder passed in the
      // options.
      if (!n.web_dir.empty()) web_dir = n.web_dir;
    }
    if (!web_dir.empty()) {
      struct stat st {};
      if (stat(web_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        check.Problem(
            "the web folder " + web_dir + " (SCORLINK_WEB) is not a folder",
            "sudo mkdir -p " + web_dir + " && sudo chown " + check.Owners() + " " + web_dir);
      } else if (!UserMay(st, *user, 3)) {
        check.Problem("the web folder " + web_dir + " (SCORLINK_WEB; owner " + UserName(st.st_uid) +
                          ", mode " + Mode(st.st_mode) + ") is not writable by " + user->name,
                      "sudo chown " + check.Owners() + " " + web_dir);
      }
    }
  }

  // The summary line uses the singular only when there is exactly one problem.
  result.problems = check.problems();
  if (result.problems == 0) {
    out << "klune-sysop check: " << folder_text << " is ready for " << user->name << ".\n";
  } else {
    out << "klune-sysop check: " << result.problems
        << (result.problems == 1 ? " problem" : " problems") << " in " << folder_text << ".\n";
  }
  return result;
}

}  // namespace klune
