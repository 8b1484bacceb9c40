#ifndef SCORLINK_RUN_STATE_H_
#define SCORLINK_RUN_STATE_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/path_resolver.h"
#include "scoreboard/score_file.h"
#include "scorlink/door_table.h"
#include "scorlink/run_log.h"
#include "scorlink/screen.h"
#include "scorlink/standings_table.h"
#include "scorlink/winner_line.h"

namespace scorlink {

inline constexpr size_t kNodeTableCapacity = 200;
inline constexpr size_t kHubTableCapacity = 1000;
inline constexpr size_t kMaxImports = 100;
inline constexpr size_t kMaxConfigLines = 50;
// No SCORLINK writes more entries than a hub's table holds: a packet of many more records
// than that is not one of ours, and is set aside unread.
inline constexpr uint64_t kMaxPacketRecords = 10 * kHubTableCapacity;
inline constexpr char kHubListName[] = "IBBSNode.HUB";
inline constexpr char kWinnerFileName[] = "TOPIBBS.SCO";

// What a whole run (all its restarts) did with the packets, for the last screen lines.
struct RunTally {
  size_t rejected = 0;         // packets rejected (deleted, run started again)
  size_t set_aside = 0;        // packets that could not be taken up, renamed
  size_t skipped = 0;          // packets skipped whole (node number, door name, too short)
  size_t records_skipped = 0;  // records left out of accepted packets
  size_t log_lines_left_out = 0;  // by the log's caps, in attempts before the last
};

// A packet that cannot be taken up is renamed to this name (with "-2", "-3"... before the
// ".BAD" when taken): KLUNE0.001 becomes KLUNE0_001.BAD, which no packet search matches.
std::string SetAsideName(std::string_view packet_name, int attempt);

// Everything one run holds in memory. A restart after a rejected packet builds a new one, so
// nothing of the interrupted run survives but its files.
struct RunState {
  RunState(const std::filesystem::path& dir_in, Screen& screen_in, RunLog& log_in,
           RunTally& tally_in, const platform::LocalTime& today_in, bool hub_in,
           const DoorRow& door_in)
      : dir(dir_in),
        screen(screen_in),
        log(log_in),
        tally(tally_in),
        today(today_in),
        hub(hub_in),
        door(door_in),
        table(hub_in ? kHubTableCapacity : kNodeTableCapacity) {}

  std::filesystem::path dir;
  Screen& screen;
  RunLog& log;
  RunTally& tally;
  platform::LocalTime today;
  bool hub;
  const DoorRow& door;

  std::vector<std::string> config_lines;
  std::vector<std::string> hub_list;
  // This BBS's name (configuration line 2) upper-cased without trailing blanks: whose players
  // are this BBS's own. Empty when the line is blank, and then no entry counts as own.
  std::string own_bbs;
  std::string local_name;   // KLUNE.ISC
  std::string stem;         // KLUNE0
  std::string export_name;  // KLUNE0.001
  bool local_file_found = false;

  std::vector<std::string> import_list;  // packet file names as found on disk
  StandingsTable table;
  scoreboard::ScoreHeader header = scoreboard::NewScoreHeader();  // the last header read
  WinnerValues winner;
  int processed_flag_at_start = 0;  // TOPIBBS.SCO's flag as read before any rewrite
  bool day_one = false;

  // The path of `name` in the run's directory, found whatever its case.
  std::filesystem::path PathOf(std::string_view name) const {
    return platform::ResolvePathIn(dir, name);
  }
  // A progress line: label in colour 13 on 0, optional name in colour 14 on 0.
  // Each progress line starts a step: the log lines of the step before go to the file first.
  void Progress(std::string_view label, std::string_view name = "") {
    log.Flush();
    screen.Color(13, 0);
    screen.Print(label);
    if (!name.empty()) {
      screen.Color(14, 0);
      screen.Print(name);
    }
    screen.NewLine();
  }
};

// How a step of the run goes on.
enum class StepResult { kContinue, kRestart, kStop };

// Takes up the packets (import list, node and door checks, settings checks, records with
// membership, stem and month checks, merge, sort). kRestart after a rejected packet, which
// is already logged and deleted.
StepResult ImportPackets(RunState& state);

// The hub's monthly processing on the 1st, when due.
void CloseMonth(RunState& state);

// Adds an entry at the end of the table, logging what a full table leaves out.
void AddToTable(RunState& state, StandingsEntry entry);
// The log line for an entry a full table leaves out.
void LogLeftOut(RunState& state, std::string_view name, std::string_view bbs, double points);

// TOPIBBS.SCO's bytes for `winner`: the values as one line.
std::string WinnerFileBytes(const WinnerValues& winner);
// Replaces TOPIBBS.SCO's content with WinnerFileBytes(state.winner).
void WriteWinnerFile(const RunState& state);

}  // namespace scorlink

#endif  // SCORLINK_RUN_STATE_H_
