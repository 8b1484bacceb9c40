#include "scorlink/scorlink_run.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <exception>
#include <new>
#include <optional>
#include <system_error>

#include "platform/errors.h"
#include "platform/path_resolver.h"
#include "scorlink/command_line.h"
#include "scorlink/packet_checks.h"
#include "scorlink/run_state.h"
#include "scorlink/standings_web.h"
#include "scorlink/text_lines.h"

namespace scorlink {

namespace fs = std::filesystem;
using scoreboard::TrimTrailingBlanks;

namespace {

constexpr int kLineWinnerFile = 5101;

void ShowCommandLineError(Screen& screen, CommandLineError error) {
  screen.Bell();
  screen.Color(15, 4);
  screen.Center(10, CommandLineMessage(error));
  if (error == CommandLineError::kMissing) {
    screen.Center(12, " NODE Example:    VARSO VARSO.CFG     ");
    screen.Center(13, " HUB  Example:    VARSO VARSO.CFG HUB ");
  }
  screen.Color(15, 0);
  screen.Center(16, "Valid Door Names (Watch the Spelling!)");
  screen.Color(13, 0);
  // Print zones of 14 columns: six to an 80-column row (1, 15, 29, 43, 57, 71).
  int i = 0;
  for (const DoorRow& row : DoorTable()) {
    screen.Locate(18 + i / 6, 1 + 14 * (i % 6));
    screen.Print(row.ShortName);
    ++i;
  }
  screen.Color(7, 0);
  screen.NewLine();
}

// The run's end when it cannot go on: a line on the screen and in the log.
void StopRun(RunState& state, const std::string& text) {
  state.log.Line(" " + text + " - Run Stopped");
  state.log.Flush();
  state.screen.Color(12, 0);
  state.screen.Print(text + " - Run Stopped");
  state.screen.NewLine();
  if (!state.log.OpenProblem().empty()) {
    state.screen.Print(state.log.OpenProblem());
  } else {
    state.screen.Print(std::string("See ") + kLogName);
  }
  state.screen.NewLine();
}

std::string Count(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The last screen lines of a completed run: what went wrong on the way, and where to read
// about it. Nothing when all went well.
void ShowTroubles(Screen& screen, const RunTally& tally, const RunLog& log) {
  std::string packets;
  auto add = [&packets](const std::string& part) {
    packets += (packets.empty() ? "" : ", ") + part;
  };
  if (tally.rejected > 0) add(Count(tally.rejected, "packet rejected", "packets rejected"));
  if (tally.set_aside > 0) add(Count(tally.set_aside, "packet set aside", "packets set aside"));
  if (tally.skipped > 0) add(Count(tally.skipped, "packet skipped", "packets skipped"));
  if (tally.records_skipped > 0) {
    add(Count(tally.records_skipped, "record skipped", "records skipped"));
  }
  if (packets.empty() && log.OpenProblem().empty()) return;
  screen.Color(14, 0);
  if (!packets.empty()) {
    screen.Print(packets + " - see " + kLogName);
    screen.NewLine();
  }
  const size_t left_out = tally.log_lines_left_out + log.LinesLeftOut();
  if (left_out > 0) {
    screen.Print(Count(left_out, "repeated log line", "repeated log lines") +
                 " summed up in " + kLogName);
    screen.NewLine();
  }
  if (!log.OpenProblem().empty()) {
    screen.Color(12, 0);
    screen.Print("No log written: " + log.OpenProblem());
    screen.NewLine();
  }
  screen.Color(7, 0);
}

void PutWinner(const WinnerValues& winner, scoreboard::ScoreHeader& header) {
  header.WinnerMonth = winner.Month;
  header.WinnerName = winner.Name;
  header.WinnerScore = winner.Points;
  header.WinnerBbs = winner.Bbs;
}

// `new_month_only`: only the entries dated in this month (a node's local file on the 1st).
void WriteScoreFile(const RunState& state, const std::string& name, bool new_month_only) {
  scoreboard::ScoreFileContents contents;
  contents.Header = state.header;
  PutWinner(state.winner, contents.Header);
  for (const StandingsEntry& entry : state.table.Entries()) {
    if (new_month_only && NumericValue(entry.Date.substr(0, 2)) != state.today.month) continue;
    contents.Records.push_back(RecordFromEntry(entry));
  }
  scoreboard::RewriteScoreFile(state.dir, name, contents);
}

void PrepareWinnerFile(RunState& state) {
  fs::path path = state.PathOf(kWinnerFileName);
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    state.winner = ParseWinnerLine(kInitialWinnerLine);
    WriteWinnerFile(state);
  }
  TextFile file = ReadTextFile(path, /*follow_links=*/false);
  if (!file.Readable) {
    throw platform::RuntimeError(file.ErrorNumber, kLineWinnerFile,
                                 "cannot read " + std::string(kWinnerFileName));
  }
  state.winner = ParseWinnerLine(file.Lines.empty() ? "" : file.Lines.front());
  state.processed_flag_at_start = state.winner.ProcessedFlag;
  if (state.today.day > 1) {
    state.winner.ProcessedFlag = 0;
    // Written only when that changes its bytes: the flag is cleared by the first run of the
    // month's second day, and a rewrite of the same bytes would cost every later run two
    // flushes to the disk for nothing.
    if (file.Bytes != WinnerFileBytes(state.winner)) WriteWinnerFile(state);
  }
}

int DayOf(std::string_view date) {
  return static_cast<int>(NumericValue(date.size() >= 2 ? date.substr(date.size() - 2) : date));
}

// Loads the local score file, record by record. False (and the run stops) when it exists
// but cannot be read: a symbolic link is not followed, and the file is not rewritten over
// scores that could not be read.
bool LoadLocalFile(RunState& state) {
  auto unreadable = [&state](int err) {
    StopRun(state, "Unable to Read " + state.local_name + ": " + FileProblem(err));
    return false;
  };
  scoreboard::ScoreFileReader reader;
  if (int err = reader.Open(state.PathOf(state.local_name)); err != 0) {
    return err == ENOENT || unreadable(err);
  }
  state.local_file_found = true;
  state.log.Line(" Loaded: " + state.local_name);
  state.Progress("Loading your ", state.local_name);
  std::string_view bytes;
  if (!reader.Next(bytes)) {
    if (reader.error() != 0) return unreadable(reader.error());
    state.header = scoreboard::NewScoreHeader();  // shorter than one record
  } else {
    state.header = scoreboard::DecodeHeader(bytes);
  }
  if (!state.hub) {
    state.winner.Month = state.header.WinnerMonth;
    state.winner.Name = state.header.WinnerName;
    state.winner.Points = state.header.WinnerScore;
    state.winner.Bbs = state.header.WinnerBbs;
  }
  state.log.BeginPacket(state.local_name);
  while (reader.Next(bytes)) {
    const scoreboard::ScoreRecordView record = scoreboard::ViewRecord(bytes);
    if (!std::isfinite(record.EntryScore)) {
      state.log.Zone({"   Invalid Score: ", WithoutTrailingBlanks(record.EntryName), " - Skipped"});
      continue;
    }
    std::optional<size_t> same = state.table.FindUpper(record.EntryName, record.EntryBbs);
    if (same && DayOf(record.EntryDate) < DayOf(state.table.At(*same).Date)) {
      state.log.Zone({"   Duplicate Entry Deleted: ", record.EntryName});
      continue;
    }
    if (!state.table.Admits(record.EntryScore)) {
      LogLeftOut(state, record.EntryName, record.EntryBbs, record.EntryScore);
      continue;
    }
    AddToTable(state, EntryFromView(record));
  }
  state.log.EndPacket();
  return reader.error() == 0 || unreadable(reader.error());
}

// Removes the scratch files a killed run left behind: "~" + the name of one of the files this
// run writes (the local score file, a packet of the door, TOPIBBS.SCO) + ... + ".tmp". Other
// files stay. A symbolic link of such a name is removed itself.
void RemoveLeftoverScratchFiles(RunState& state) {
  const std::string short_name(state.door.ShortName);
  const std::string ours[] = {short_name + ".ISC", short_name + "0.", kWinnerFileName};
  std::error_code ec;
  fs::path dir = state.dir.empty() ? fs::path(".") : state.dir;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (std::none_of(std::begin(ours), std::end(ours), [&](const std::string& target) {
          return scoreboard::IsScratchFileName(name, target);
        })) {
      continue;
    }
    std::error_code type_ec;
    if (it->is_directory(type_ec) && !it->is_symlink(type_ec)) continue;
    if (unlink(it->path().c_str()) == 0) {
      state.log.Line(" Removed Scratch File Left by an Earlier Run: " + name);
    }
  }
}

void DeleteFile(RunState& state, const std::string& name) {
  std::error_code ec;
  fs::remove(state.PathOf(name), ec);
  if (ec) state.log.Line(" Unable to Delete: " + name);
}

// Steps 1 to 19 once. kRestart after a rejected packet.
StepResult RunOnce(const RunOptions& options, RunTally& tally, RunOutcome& outcome) {
  Screen screen(*options.ScreenOut);
  screen.Clear();
  platform::LocalTime today = options.Clock->Now();
  RunLog log(options.Dir, FormatLogStamp(today));
  // The lines the log's caps left out are counted over every attempt of the run.
  struct CountLeftOut {
    RunTally& tally;
    RunLog& log;
    ~CountLeftOut() { tally.log_lines_left_out += log.LinesLeftOut(); }
  } count_left_out{tally, log};
  screen.Color(15, 1);
  screen.Center(1, " Inter-BBS Import/Export Module ");
  screen.Center(3, " v2.0    09/14/93 ");
  screen.Locate(5, 1);
  screen.Color(13, 0);
  screen.Print("Checking Command Line Parameters");
  screen.NewLine();

  CommandLine cmd = ParseCommandLine(options.CommandTail);
  if (cmd.Error != CommandLineError::kNone) {
    ShowCommandLineError(screen, cmd.Error);
    outcome = RunOutcome::kCommandLineError;
    return StepResult::kStop;
  }
  RunState state(options.Dir, screen, log, tally, today, cmd.Hub, *cmd.Door);
  outcome = RunOutcome::kStopped;
  try {
    // The configuration is read before any file is touched, so a missing or unreadable one
    // stops the run with every file as it was.
    TextFile config = ReadTextFile(state.PathOf(cmd.ConfigName));
    if (!config.Readable) {
      StopRun(state, "Unable to Read Configuration File " + cmd.ConfigName + " (Error " +
                         std::to_string(config.ErrorNumber) + ")");
      return StepResult::kStop;
    }
    size_t ignored_lines = 0;
    if (config.Lines.size() > kMaxConfigLines) {
      ignored_lines = config.Lines.size() - kMaxConfigLines;
      config.Lines.resize(kMaxConfigLines);
    }
    state.config_lines = std::move(config.Lines);
    state.own_bbs = UpperCase(WithoutTrailingBlanks(LineAt(state.config_lines, 2)));
    const std::string& node_number = LineAt(state.config_lines, state.door.NodeLine);
    if (node_number.find_first_not_of(' ') == std::string::npos) {
      StopRun(state, "No Node Number on Line " + std::to_string(state.door.NodeLine) + " of " +
                         cmd.ConfigName);
      return StepResult::kStop;
    }
    // The node number becomes part of the packet's file name: it must not lead elsewhere.
    if (node_number.find('/') != std::string::npos || node_number == "." ||
        node_number == "..") {
      StopRun(state, "Node Number on Line " + std::to_string(state.door.NodeLine) + " of " +
                         cmd.ConfigName + " Holds a \"/\"");
      return StepResult::kStop;
    }

    RemoveLeftoverScratchFiles(state);
    if (state.hub) PrepareWinnerFile(state);
    state.day_one = today.day == 1;

    state.Progress("Loading/Checking Configuration File");
    if (ignored_lines > 0) {
      log.Line(" Configuration File Over " + std::to_string(kMaxConfigLines) +
               " Lines: " + std::to_string(ignored_lines) + " Lines Ignored");
    }

    state.Progress("Creating Packet Names");
    state.local_name = std::string(state.door.ShortName) + ".ISC";
    state.stem = std::string(state.door.ShortName) + "0";
    state.export_name = state.stem + "." + node_number;

    std::error_code ec;
    if (fs::exists(state.PathOf(kHubListName), ec)) {
      TextFile hub_file = ReadTextFile(state.PathOf(kHubListName));
      state.hub_list = std::move(hub_file.Lines);
    }

    if (!LoadLocalFile(state)) return StepResult::kStop;

    fs::path old_export = state.PathOf(state.export_name);
    if (fs::exists(old_export, ec) && !fs::remove(old_export, ec)) {
      StopRun(state, "Unable to Delete Old Export File " + state.export_name);
      return StepResult::kStop;
    }

    StepResult imported = ImportPackets(state);
    if (imported != StepResult::kContinue) return imported;

    CloseMonth(state);

    log.Line(" Created New " + state.local_name);
    state.Progress("Creating your new ", state.local_name);
    // A node on the 1st starts the new month in its local file, but its packet still carries
    // what the month just ended holds: the scores made since the previous night reach the hub
    // only this way, in time for the run that closes the month there.
    WriteScoreFile(state, state.local_name, !state.hub && state.day_one);

    for (const std::string& name : state.import_list) DeleteFile(state, name);

    state.Progress("Creating a NEW Export file: ", state.export_name);
    FillOwnSettings(state.door, state.config_lines, state.header);
    WriteScoreFile(state, state.export_name, false);
    if (!state.hub && state.day_one) {
      state.table.RemoveIf([&](const StandingsEntry& entry) {
        return NumericValue(entry.Date.substr(0, 2)) != state.today.month;
      });
    }
  } catch (const platform::RuntimeError& e) {
    StopRun(state, "Error " + std::to_string(e.code()) + " (" + e.what() + ")");
    return StepResult::kStop;
  } catch (const std::bad_alloc&) {
    StopRun(state, "Out of Memory");
    return StepResult::kStop;
  } catch (const std::exception& e) {
    StopRun(state, std::string("Unexpected Error (") + e.what() + ")");
    return StepResult::kStop;
  }

  screen.Color(0, 7);
  log.Line(" New Export File Created: " + state.export_name);
  std::string web_problem;
  if (!options.WebDir.empty()) {
    WebLeague league;
    league.Title = options.WebTitle;
    league.HubBbs = options.WebHub;
    web_problem = PublishWebStandings(options.WebDir, league, options.WebPage, state);
  }
  screen.Print(" Inter-BBS Import/Export Completed Successfully ");
  log.Line(" Inter-BBS Import/Export Completed Successfully ");
  log.Rule();
  screen.Color(7, 0);
  screen.NewLine();
  ShowTroubles(screen, tally, log);
  outcome = RunOutcome::kCompleted;
  if (!web_problem.empty()) {
    // The exchange stands; the sysop still has to know, and the exit code says so.
    outcome = RunOutcome::kWebNotWritten;
    if (options.ErrorOut != nullptr) {
      *options.ErrorOut << "scorlink: web standings not written: " << web_problem
                        << " (the exchange itself completed; see SCORLINK.LOG)\n"
                        << std::flush;
    }
  }
  return StepResult::kContinue;
}

}  // namespace

std::string WinnerFileBytes(const WinnerValues& winner) {
  return FormatWinnerLine(winner) + "\r\n";
}

void WriteWinnerFile(const RunState& state) {
  scoreboard::ReplaceFileContents(state.PathOf(kWinnerFileName), WinnerFileBytes(state.winner),
                                  {kLineWinnerFile, kLineWinnerFile, kLineWinnerFile});
}

RunOutcome RunScorlink(const RunOptions& options) {
  RunOutcome outcome = RunOutcome::kStopped;
  RunTally tally;
  while (RunOnce(options, tally, outcome) == StepResult::kRestart) {
  }
  Screen(*options.ScreenOut).Reset();
  return outcome;
}

int ExitCodeFor(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::kCompleted:
      return 0;
    case RunOutcome::kCommandLineError:
      return 1;
    case RunOutcome::kStopped:
      return 2;
    case RunOutcome::kWebNotWritten:
      return 3;
  }
  return 2;
}

}  // namespace scorlink
