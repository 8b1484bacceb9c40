/*
 * Implements klune-sysop: ParseSysopCommandLine turns the words into a SysopCommand, and
 * RunSysopTool acts on it in a fixed order. That order is help or version first, then check
 * (handed to CheckDoorFolder without changing folder), then the move into --dir, the root refusal
 * for the two changing commands, and the door-folder test. Only after these does it run list,
 * remove, reset-jackpot or scores inside a try that turns each failure into a message and an exit
 * code. Player-file access opens KLUNE.USR as a SharedFile and holds a RangeLock on offset 0,
 * length 0 for the whole read or rewrite.
 */
#include "klune/sysop_tool.h"

#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>

#include "klune/door_check.h"
#include "klune/jackpot.h"
#include "klune/shared_file.h"
#include "platform/command_line_convention.h"
#include "platform/errors.h"
#include "platform/path_resolver.h"
#include "scoreboard/score_export.h"
#include "scoreboard/score_file.h"
#include "scoreboard/standings.h"

namespace klune {

namespace {

// Locations reported with a failure.
constexpr int kLineOpen = 1501;
// kLineOpen goes with each SharedFile open of KLUNE.USR and kLineLock with each RangeLock on it.
constexpr int kLineLock = 1502;

// The record size in the file-offset type, so record offsets and truncated lengths are computed as
// off_t rather than size_t.
constexpr off_t kSize = static_cast<off_t>(kPlayerRecordSize);

// Drops trailing blanks only, as the fixed-width names are padded: "ANN   " gives "ANN", and an
// all-blank or empty text gives "".
std::string Trimmed(std::string_view text) {
  size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

// Whole points rounded by "%.0f" (1234.4 prints "1234"); NaN or an infinity prints "?" instead of
// a number.
std::string Points(double value) {
  if (!std::isfinite(value)) return "?";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.0f", value);
  return buffer;
}

// Never cuts a text longer than the width, so an overlong value pushes the later columns right;
// Padded("7", 3, true) is "  7".
std::string Padded(std::string text, size_t width, bool right = false) {
  if (text.size() >= width) return text;
  std::string pad(width - text.size(), ' ');
  return right ? pad + text : text + pad;
}

// Reads the file's whole current size at once and decodes only whole records: a file of two
// records plus 5 bytes yields two, the piece ignored. Callers hold the lock so the bytes are one
// moment's state.
std::vector<PlayerRecord> WholeRecords(SharedFile& file) {
  std::string bytes = file.ReadAt(0, static_cast<size_t>(file.Size()));
  std::vector<PlayerRecord> records;
  for (size_t at = 0; at + kPlayerRecordSize <= bytes.size(); at += kPlayerRecordSize)
    records.push_back(DecodePlayerRecord(std::string_view(bytes).substr(at, kPlayerRecordSize)));
  return records;
}

constexpr char kUsage[] =
    "usage: klune-sysop [--dir DIR] list | remove NAME... | reset-jackpot | scores\n"
    "       klune-sysop [--dir DIR] check [--user USER] [--group GROUP] [--config FILE]\n"
    "       klune-sysop --help | --version\n"
    "Run in the door's folder (or give it with --dir): list the month's players, remove\n"
    "players, reset the jackpot to its floor, or list the inter-BBS scores. check looks at\n"
    "the folder as the door, SCORLINK and the nightly event will use it and prints every\n"
    "problem with its fix (USER: the BBS's user, needed as root; GROUP: the nightly event's\n"
    "group, by default the folder's). Exit codes: 0 done (check: all well), 1 no such player,\n"
    "a problem found, or root refused in another user's folder, 2 usage error, 3 a file could\n"
    "not be read or written, 4 not a door folder.\n";

// A door folder holds the player file or a configuration file (NAME.CFG, in any case).
// Anywhere else a command would make files of its own (a jackpot) or report an empty game
// that is no game at all.
bool IsDoorFolder() {
  // The player file alone makes a door folder; otherwise the folder's entries are searched for a
  // configuration file.
  if (platform::PathExists(kPlayerFileName)) return true;
  std::error_code ec;
  // With the error code an unreadable folder ends the loop and counts as no door folder instead of
  // throwing.
  for (const auto& entry : std::filesystem::directory_iterator(".", ec)) {
    std::string name = entry.path().filename().string();
    // Upper-cased so klune.cfg and Klune.Cfg count like KLUNE.CFG.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The length test rejects a file named just ".CFG"; "notes.cfg.txt" fails because it does not
    // end in .CFG, and a folder named X.CFG fails is_regular_file.
    if (name.size() > 4 && name.ends_with(".CFG") && entry.is_regular_file(ec)) return true;
  }
  return false;
}

}  // namespace

// Existence is tested before SharedFile is made so a missing file reads as no players and nothing
// is created.
std::vector<PlayerRecord> ListPlayers() {
  if (!platform::PathExists(kPlayerFileName)) return {};
  SharedFile file(kPlayerFileName, kLineOpen);
  // The lock lives until return, so WholeRecords runs entirely under it.
  RangeLock lock(file, 0, 0, nullptr, kLineLock);
  return WholeRecords(file);
}

// Removes the first match by rewriting the later records one place earlier and truncating. With
// ANN, BOB, CAT and "BOB" found at i = 1, CAT's bytes are written at offset kSize and the file is
// cut to 2 x kSize. Removing the last record writes nothing and only truncates. The cut length
// counts whole records, so a trailing piece beyond them goes too.
bool RemovePlayer(std::string_view name) {
  if (!platform::PathExists(kPlayerFileName)) return false;
  SharedFile file(kPlayerFileName, kLineOpen);
  RangeLock lock(file, 0, 0, nullptr, kLineLock);
  std::vector<PlayerRecord> records = WholeRecords(file);
  for (size_t i = 0; i < records.size(); ++i) {
    if (!SamePlayerName(records[i].PlayerName, name)) continue;
    std::string rest;
    for (size_t j = i + 1; j < records.size(); ++j) rest += EncodePlayerRecord(records[j]);
    if (!rest.empty()) file.WriteAt(static_cast<off_t>(i) * kSize, rest);
    file.Truncate(static_cast<off_t>(records.size() - 1) * kSize);
    return true;
  }
  return false;
}

// Returns what Collect gives back after Open, which RunSysopTool prints as the jackpot's value
// before the reset.
double ResetJackpot() {
  JackpotStore jackpot;
  jackpot.Open();
  return jackpot.Collect();
}

namespace {

// Rows are numbered from 1 in file order; a missing or empty player file prints one line and no
// header.
void PrintPlayers(std::ostream& out) {
  std::vector<PlayerRecord> players = ListPlayers();
  if (players.empty()) {
    out << "No players this month.\n";
    return;
  }
  out << "  # Name                               Points  Plays  Last date  Turns  Month\n";
  int k = 0;
  for (const PlayerRecord& p : players) {
    ++k;
    out << Padded(std::to_string(k), 3, true) << ' ' << Padded(Trimmed(p.PlayerName), 30) << ' '
        << Padded(Points(p.HiScore), 11, true) << ' ' << Padded(std::to_string(p.MonthPlays), 6, true)
        << "  " << Padded(p.LastPlayDate, 9) << ' ' << Padded(std::to_string(p.TurnsToday), 6, true)
        << "  " << p.PlayMonth << '\n';
  }
}

void PrintScores(std::ostream& out) {
  if (!platform::PathExists(scoreboard::kLocalScoreFile)) {
    out << "No KLUNE.ISC in this folder (inter-BBS play has not written one).\n";
    return;
  }
  scoreboard::Standings standings = scoreboard::LoadStandings();
  const scoreboard::ScoreHeader& h = standings.Header;
  // A winner month of "00" or an empty one means no month has been won yet.
  if (h.WinnerMonth == "00" || h.WinnerMonth.empty()) {
    out << "Prior winner: none\n";
  } else {
    out << "Prior winner (month " << h.WinnerMonth << "): " << Trimmed(h.WinnerName) << ", "
        << Trimmed(h.WinnerBbs) << ", " << Points(h.WinnerScore) << " points\n";
  }
  if (standings.Entries.empty()) {
    out << "No scores this month.\n";
    return;
  }
  out << "Player                         Points  Date   BBS\n";
  for (const scoreboard::StandingsEntry& e : standings.Entries) {
    out << Padded(Trimmed(e.Name), 25) << ' ' << Padded(Points(e.Score), 11, true) << "  "
        << Padded(e.Date, 5) << "  " << Trimmed(e.Bbs) << '\n';
  }
}

}  // namespace

std::optional<SysopCommand> ParseSysopCommandLine(const std::vector<std::string>& args,
                                                  std::string* problem) {
  std::string ignored;
  // Binding to a local when no pointer is given lets every failure path assign the message
  // unconditionally.
  std::string& why = problem ? *problem : ignored;
  SysopCommand parsed;
  size_t i = 0;
  // Help and version are accepted only as the sole word; "-h" is stored as "--help" so
  // RunSysopTool tests only two spellings.
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h" || args[0] == "--version")) {
    parsed.command = args[0] == "-h" ? "--help" : args[0];
    return parsed;
  }
  // --dir is recognised only as the first word, in either the "--dir=X" or the "--dir X" form.
  if (i < args.size() && args[i].rfind("--dir=", 0) == 0) {
    parsed.dir = args[i].substr(6);
    ++i;
  } else if (i < args.size() && args[i] == "--dir") {
    if (i + 1 >= args.size()) {
      why = "--dir needs a folder after it";
      return std::nullopt;
    }
    parsed.dir = args[i + 1];
    i += 2;
  }
  if (i >= args.size()) {
    why = "no command named";
    return std::nullopt;
  }
  parsed.command = args[i++];
  // Any dash word where the command belongs fails, so "--dir D --help" is refused with the "takes
  // no other words" message.
  if (parsed.command.starts_with('-')) {
    why = parsed.command == "--help" || parsed.command == "--version"
              ? parsed.command + " takes no other words"
              : "unknown option " + parsed.command;
    return std::nullopt;
  }
  // check takes only option-value pairs; a repeated option keeps its last value, and a missing or
  // empty value is refused.
  if (parsed.command == "check") {
    for (; i < args.size(); ++i) {
      const std::string& option = args[i];
      std::string* value = option == "--user"     ? &parsed.user
                           : option == "--group"  ? &parsed.group
                           : option == "--config" ? &parsed.config
                                                  : nullptr;
      if (value == nullptr) {
        why = "check: unknown option " + option;
        return std::nullopt;
      }
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        why = "check: " + option + " needs a value after it";
        return std::nullopt;
      }
      *value = args[++i];
    }
    return parsed;
  }
  // Every remaining word joins the name with one blank, so "remove john smith" searches for "john
  // smith".
  for (; i < args.size(); ++i) parsed.name += (parsed.name.empty() ? "" : " ") + args[i];
  const bool wants_name = parsed.command == "remove";
  const bool known = wants_name || parsed.command == "list" || parsed.command == "reset-jackpot" ||
                     parsed.command == "scores";
  if (!known) {
    why = "unknown command " + parsed.command;
    return std::nullopt;
  }
  if (wants_name && parsed.name.empty()) {
    why = "remove needs the player's name";
    return std::nullopt;
  }
  // Commands without a name refuse any extra words, quoting them: "list extra" gives "list takes
  // no other words (extra)".
  if (!wants_name && !parsed.name.empty()) {
    why = parsed.command + " takes no other words (" + parsed.name + ")";
    return std::nullopt;
  }
  return parsed;
}

int RunSysopTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string problem;
  std::optional<SysopCommand> parsed = ParseSysopCommandLine(args, &problem);
  if (!parsed) return platform::UsageError("klune-sysop", problem, kUsage, err);
  if (parsed->command == "--help" || parsed->command == "--version") {
    return *platform::AnswerHelpOrVersion({parsed->command}, "klune-sysop", kUsage, out);
  }
  if (parsed->command == "check") {
    // Refused before anything is read: as root, check needs the BBS's user named.
    if (geteuid() == 0 && parsed->user.empty()) {
      return platform::UsageError(
          "klune-sysop", "check as root needs the BBS's user: check --user USER", kUsage, err);
    }
    DoorCheckOptions options;
    if (!parsed->dir.empty()) options.folder = parsed->dir;
    if (!parsed->config.empty()) options.config = parsed->config;
    options.user = parsed->user;
    options.group = parsed->group;
    if (const char* web = std::getenv("SCORLINK_WEB")) options.web_dir = web;
    const DoorCheckResult result = CheckDoorFolder(options, out);
    // A usage error found by the check ends with 2; otherwise the exit code is 1 when any problem
    // was printed, 0 when none.
    if (result.usage_error) return kSysopToolUsage;
    return result.problems == 0 ? kSysopToolOk : kSysopToolProblem;
  }
  const std::string& dir = parsed->dir;
  const std::string& command = parsed->command;
  const std::string& name = parsed->name;
  // chdir changes the whole process's current folder and is not undone; a folder that cannot be
  // entered ends with 3, not a usage error.
  if (!dir.empty() && ::chdir(dir.c_str()) != 0) {
    err << "klune-sysop: cannot enter " << dir << '\n';
    return kSysopToolFailed;
  }
  // Only the two changing commands face the root refusal; it gets the full command line with the
  // program name in front, and a refusal ends with 1.
  if (command == "remove" || command == "reset-jackpot") {
    std::vector<std::string> whole = {"klune-sysop"};
    whole.insert(whole.end(), args.begin(), args.end());
    if (std::optional<std::string> refused =
            platform::RootInForeignFolder("klune-sysop", ".", whole)) {
      err << *refused;
      return kSysopToolProblem;
    }
  }
  // Tested after the chdir, so it is the folder named by --dir that must be a door folder.
  if (!IsDoorFolder()) {
    std::error_code ec;
    err << "klune-sysop: " << std::filesystem::current_path(ec).string()
        << " is not a door folder (no " << kPlayerFileName
        << " and no configuration file NAME.CFG in it); nothing was changed. Run it in the "
           "door's folder or name that folder with --dir.\n";
    return kSysopToolNotADoorFolder;
  }
  try {
    if (command == "list") {
      PrintPlayers(out);
    } else if (command == "remove") {
      if (!RemovePlayer(name)) {
        err << "klune-sysop: no player named " << name << " in KLUNE.USR\n";
        return kSysopToolNotFound;
      }
      out << "Removed " << name << " from KLUNE.USR.\n";
    } else if (command == "reset-jackpot") {
      double was = ResetJackpot();
      out << "Jackpot reset to " << Points(kJackpotFloor) << " points (it was " << Points(was)
          << ").\n";
    } else {
      PrintScores(out);
    }
  } catch (const platform::RuntimeError& e) {
    err << "klune-sysop: " << e.what() << " (error " << e.code() << ")\n";
    return kSysopToolFailed;
  } catch (const platform::LockTimeout& e) {
    err << "klune-sysop: " << e.file() << " is locked by another process; nothing was changed\n";
    return kSysopToolFailed;
  } catch (const std::exception& e) {
    err << "klune-sysop: " << e.what() << '\n';
    return kSysopToolFailed;
  }
  return kSysopToolOk;
}

}  // namespace klune
