#include "scorlink/scorlink_run.h"

#include <cmath>
#include <fstream>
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
  state.screen.Color(12, 0);
  state.screen.Print(text + " - Run Stopped");
  state.screen.NewLine();
}

void PutWinner(const WinnerValues& winner, scoreboard::ScoreHeader& header) {
  header.WinnerMonth = winner.Month;
  header.WinnerName = winner.Name;
  header.WinnerScore = winner.Points;
  header.WinnerBbs = winner.Bbs;
}

void WriteScoreFile(const RunState& state, const std::string& name) {
  scoreboard::ScoreFileContents contents;
  contents.Header = state.header;
  PutWinner(state.winner, contents.Header);
  for (const StandingsEntry& entry : state.table.Entries()) {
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
  TextFile file = ReadTextFile(path);
  if (!file.Readable) {
    throw platform::RuntimeError(file.ErrorNumber, kLineWinnerFile,
                                 "cannot read " + std::string(kWinnerFileName));
  }
  state.winner = ParseWinnerLine(file.Lines.empty() ? "" : file.Lines.front());
  state.processed_flag_at_start = state.winner.ProcessedFlag;
  if (state.today.day > 1) {
    state.winner.ProcessedFlag = 0;
    WriteWinnerFile(state);
  }
}

int DayOf(const std::string& date) {
  return static_cast<int>(NumericValue(date.size() >= 2 ? date.substr(date.size() - 2) : date));
}

void LoadLocalFile(RunState& state) {
  std::optional<scoreboard::ScoreFileContents> local =
      scoreboard::ReadScoreFile(state.dir, state.local_name);
  if (!local) return;
  state.local_file_found = true;
  state.log.Line(" Loaded: " + state.local_name);
  state.Progress("Loading your ", state.local_name);
  state.header = local->Header;
  if (!state.hub) {
    state.winner.Month = state.header.WinnerMonth;
    state.winner.Name = state.header.WinnerName;
    state.winner.Points = state.header.WinnerScore;
    state.winner.Bbs = state.header.WinnerBbs;
  }
  for (const scoreboard::ScoreRecord& record : local->Records) {
    if (!std::isfinite(record.EntryScore)) {
      state.log.Zone("   Invalid Score: " + TrimTrailingBlanks(record.EntryName) + " - Skipped");
      continue;
    }
    std::optional<size_t> same = state.table.FindUpper(record.EntryName, record.EntryBbs);
    if (same && DayOf(record.EntryDate) < DayOf(state.table.At(*same).Date)) {
      state.log.Zone("   Duplicate Entry Deleted: " + record.EntryName);
      continue;
    }
    AddToTable(state, EntryFromRecord(record));
  }
}

void DeleteFile(RunState& state, const std::string& name) {
  std::error_code ec;
  fs::remove(state.PathOf(name), ec);
  if (ec) state.log.Line(" Unable to Delete: " + name);
}

// Steps 1 to 19 once. kRestart after a rejected packet.
StepResult RunOnce(const RunOptions& options, RunOutcome& outcome) {
  Screen screen(*options.ScreenOut);
  screen.Clear();
  platform::LocalTime today = options.Clock->Now();
  RunLog log(options.Dir, FormatLogStamp(today));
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
  RunState state(options.Dir, screen, log, today, cmd.Hub, *cmd.Door);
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
    const std::string& node_number = LineAt(state.config_lines, state.door.NodeLine);
    if (node_number.find_first_not_of(' ') == std::string::npos) {
      StopRun(state, "No Node Number on Line " + std::to_string(state.door.NodeLine) + " of " +
                         cmd.ConfigName);
      return StepResult::kStop;
    }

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

    LoadLocalFile(state);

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
    if (!state.hub && state.day_one) state.table.Clear();
    WriteScoreFile(state, state.local_name);

    for (const std::string& name : state.import_list) DeleteFile(state, name);

    state.Progress("Creating a NEW Export file: ", state.export_name);
    FillOwnSettings(state.door, state.config_lines, state.header);
    WriteScoreFile(state, state.export_name);
  } catch (const platform::RuntimeError& e) {
    StopRun(state, "Error " + std::to_string(e.code()) + " (" + e.what() + ")");
    return StepResult::kStop;
  }

  screen.Color(0, 7);
  log.Line(" New Export File Created: " + state.export_name);
  if (!options.WebDir.empty()) PublishWebStandings(options.WebDir, state);
  screen.Print(" Inter-BBS Import/Export Completed Successfully ");
  log.Line(" Inter-BBS Import/Export Completed Successfully ");
  log.Rule();
  screen.Color(7, 0);
  screen.NewLine();
  outcome = RunOutcome::kCompleted;
  return StepResult::kContinue;
}

}  // namespace

void WriteWinnerFile(const RunState& state) {
  // Written to a scratch file and renamed over the old one, so the line is never half there.
  fs::path path = state.PathOf(kWinnerFileName);
  fs::path scratch = path.parent_path() / ("~" + path.filename().string() + ".tmp");
  {
    std::ofstream out(scratch, std::ios::binary | std::ios::trunc);
    out << FormatWinnerLine(state.winner) << "\r\n";
    out.close();
    if (!out) {
      std::error_code ec;
      fs::remove(scratch, ec);
      throw platform::RuntimeError(61, kLineWinnerFile, "cannot write " + path.string());
    }
  }
  std::error_code ec;
  fs::rename(scratch, path, ec);
  if (ec) {
    fs::remove(scratch, ec);
    throw platform::RuntimeError(platform::ErrorNumberFromErrno(ec.value()), kLineWinnerFile,
                                 "cannot replace " + path.string());
  }
}

RunOutcome RunScorlink(const RunOptions& options) {
  RunOutcome outcome = RunOutcome::kStopped;
  while (RunOnce(options, outcome) == StepResult::kRestart) {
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
  }
  return 2;
}

}  // namespace scorlink
