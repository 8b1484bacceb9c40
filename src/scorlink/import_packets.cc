// Taking up packets, checking them and merging their records; the hub's month end.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <system_error>

#include "platform/durable_file.h"
#include "platform/errors.h"
#include "platform/path_resolver.h"
#include "scoreboard/score_file.h"
#include "scorlink/packet_checks.h"
#include "scorlink/run_state.h"
#include "scorlink/text_lines.h"

namespace scorlink {

namespace fs = std::filesystem;
using scoreboard::TrimTrailingBlanks;

namespace {

bool NodeIsMember(const RunState& state, const std::string& packet_name) {
  std::string node =
      packet_name.size() >= 3 ? packet_name.substr(packet_name.size() - 3) : packet_name;
  for (const std::string& line : state.hub_list) {
    if (line.substr(0, 3) == node) return true;
  }
  return false;
}

// A line without a BBS name (shorter than 5 columns) names no member.
bool BbsIsMember(const RunState& state, std::string_view entry_bbs) {
  std::string bbs = UpperCase(WithoutTrailingBlanks(entry_bbs));
  for (const std::string& line : state.hub_list) {
    if (line.size() > 4 && line.compare(4, std::string::npos, bbs) == 0) return true;
  }
  return false;
}

// The membership check for the records of one packet, which nearly always all come from the
// same BBS: the answer for the last EntryBbs field seen is kept.
class MembershipCheck {
 public:
  explicit MembershipCheck(const RunState& state) : state_(state) {}
  bool IsMember(std::string_view entry_bbs) {
    if (!known_ || entry_bbs != last_bbs_) {
      last_bbs_.assign(entry_bbs);
      last_answer_ = BbsIsMember(state_, entry_bbs);
      known_ = true;
    }
    return last_answer_;
  }

 private:
  const RunState& state_;
  bool known_ = false;
  std::string last_bbs_;
  bool last_answer_ = false;
};

// Logs the rejection's last line and deletes the packet; the caller starts the run again.
// A packet that cannot be deleted would be rejected again on every restart, so the run
// stops instead.
StepResult RejectPacket(RunState& state, const std::string& name) {
  state.log.Line("***** DELETED REJECTED FILE - STARTING OVER *****");
  ++state.tally.rejected;
  std::error_code ec;
  if (!fs::remove(state.PathOf(name), ec) || ec) {
    state.log.Line(" Unable to Delete Rejected File: " + name + " - Run Stopped");
    state.screen.Color(12, 0);
    state.screen.Print("Unable to delete rejected file " + name + " - run stopped");
    state.screen.NewLine();
    return StepResult::kStop;
  }
  return StepResult::kRestart;
}

// Where a packet's records may replace entries. Under the replace rule an entry holding a
// player of this BBS is never replaced: its score comes from this BBS's own game, and a
// packet can only hold an older copy of it (the other side learnt it from an earlier packet
// of ours). At the hub, where IBBSNode.HUB tells which BBS sent a packet, a record replaces
// an entry only when it comes from its own BBS's packet: the copies of other BBSes' players
// that a node sends back are echoes of the hub's own earlier packet, and would undo the
// fresher score the player's own BBS sent. Such a record is still added when no entry holds
// that player.
struct MergeSource {
  MergeRule rule = MergeRule::kReplace;
  bool sender_known = false;
  std::vector<std::string> sender_bbses;  // upper-cased, without trailing blanks
};

bool IsOwnBbs(const RunState& state, std::string_view bbs) {
  return !state.own_bbs.empty() && UpperCase(WithoutTrailingBlanks(bbs)) == state.own_bbs;
}

// The source of a packet named `name` taken up by this run.
MergeSource SourceOf(const RunState& state, const std::string& name, MergeRule rule) {
  MergeSource source;
  source.rule = rule;
  if (!state.hub || state.hub_list.empty()) return source;
  std::string node = name.size() >= 3 ? name.substr(name.size() - 3) : name;
  for (const std::string& line : state.hub_list) {
    if (line.size() > 4 && line.compare(0, 3, node) == 0) {
      source.sender_bbses.push_back(line.substr(4));
    }
  }
  source.sender_known = !source.sender_bbses.empty();
  return source;
}

bool MayReplace(const RunState& state, const MergeSource& source, const StandingsEntry& entry,
                const scoreboard::ScoreRecordView& incoming) {
  if (source.rule == MergeRule::kKeepHigher) return entry.Points < incoming.EntryScore;
  if (IsOwnBbs(state, entry.Bbs)) return false;
  if (!source.sender_known) return true;
  std::string bbs = UpperCase(WithoutTrailingBlanks(incoming.EntryBbs));
  return std::find(source.sender_bbses.begin(), source.sender_bbses.end(), bbs) !=
         source.sender_bbses.end();
}

void Merge(RunState& state, const MergeSource& source,
           const scoreboard::ScoreRecordView& incoming) {
  if (std::optional<size_t> i = state.table.FindExact(incoming.EntryName, incoming.EntryBbs)) {
    if (MayReplace(state, source, state.table.At(*i), incoming)) {
      state.table.Update(*i, incoming.EntryScore, incoming.EntryDate, incoming.EntryBbs);
    }
    return;
  }
  // A full table leaves out most records of a busy hub: those are logged from the packet's
  // bytes, and only a record that goes into the table is copied.
  if (!state.table.Admits(incoming.EntryScore)) {
    LogLeftOut(state, incoming.EntryName, incoming.EntryBbs, incoming.EntryScore);
    return;
  }
  AddToTable(state, EntryFromView(incoming));
}

// Renames a packet that cannot be taken up, so that it stays for the sysop to look at and the
// next run goes on without it. False when even the rename fails (logged).
bool SetAside(RunState& state, const std::string& name, const std::string& why) {
  fs::path from = state.PathOf(name);
  int err = EEXIST;
  for (int attempt = 1; attempt <= 100; ++attempt) {
    std::string aside = SetAsideName(name, attempt);
    fs::path to = from.parent_path() / aside;
    err = platform::RenameNoReplace(from, to);
    if (err == 0) {
      state.log.Line(" " + name + ": " + why + " - Set Aside as " + aside);
      ++state.tally.set_aside;
      return true;
    }
    if (err != EEXIST) break;
  }
  state.log.Line(" " + name + ": " + why + " - Unable to Set Aside (Error " +
                 std::to_string(platform::ErrorNumberFromErrno(err)) + ")");
  ++state.tally.set_aside;
  return false;
}

// Takes up one packet through `reader`, which the run keeps from packet to packet so that
// its buffer is made once. kContinue also when the packet is skipped or set aside.
StepResult TakeUpPacket(RunState& state, const std::string& name,
                        scoreboard::ScoreFileReader& reader) {
  state.log.Line(" Imported: " + name);
  state.Progress("Importing: ", name);
  if (!state.hub_list.empty() && !NodeIsMember(state, name)) {
    state.log.Zone("   " + name + ": Invalid Node Number");
    ++state.tally.skipped;
    return StepResult::kContinue;
  }
  if (int err = reader.Open(state.PathOf(name)); err != 0) {
    SetAside(state, name, FileProblem(err));
    return StepResult::kContinue;
  }
  if (reader.RecordCount() > kMaxPacketRecords + 1) {
    SetAside(state, name,
             "Too Large (" + std::to_string(reader.RecordCount()) + " Records, at Most " +
                 std::to_string(kMaxPacketRecords) + " Taken)");
    return StepResult::kContinue;
  }
  std::string_view header_view;
  if (!reader.Next(header_view)) {
    if (reader.error() != 0) {
      SetAside(state, name, "Read " + FileProblem(reader.error()));
    } else {
      state.log.Line(" Packet Shorter Than One Record: " + name + " - Skipped");
      ++state.tally.skipped;
    }
    return StepResult::kContinue;
  }
  if (reader.LeftoverBytes() != 0) {
    // The records are taken as ever (the bytes that fill no record are ignored), but a packet
    // of the wrong length was most likely cut short on its way.
    state.log.Line(" " + name + ": " + std::to_string(reader.LeftoverBytes()) +
                   " Bytes Left Over After " + std::to_string(reader.RecordCount() - 1) +
                   " Records - Packet Probably Cut Short");
  }
  state.header = scoreboard::DecodeHeader(header_view);
  if (std::string damage = HeaderDamage(state.header); !damage.empty()) {
    // Not a header at all: the door and settings checks would name a door or a setting that
    // the sender never wrote.
    SetAside(state, name, "Damaged Header (" + damage + ")");
    return StepResult::kContinue;
  }
  const DoorRow* row = FindDoorByHeaderName(state.header.HeaderDoorName);
  if (row == nullptr) {
    state.log.Line(" Unknown Header Doorname: " + state.header.HeaderDoorName);
    ++state.tally.skipped;
    return StepResult::kContinue;
  }
  int code = SettingsErrorCode(state.header, *row, state.config_lines);
  if (!state.hub) {
    state.winner.Month = state.header.WinnerMonth;
    state.winner.Name = state.header.WinnerName;
    state.winner.Points = state.header.WinnerScore;
    state.winner.Bbs = state.header.WinnerBbs;
  }
  if (code != 0) {
    state.log.Line("    Config File Entries Invalid - (" + std::to_string(code) + ")" + name +
                   " REJECTED");
    return RejectPacket(state, name);
  }
  int this_month = state.today.month;
  const MergeSource source = SourceOf(state, name, row->Rule);
  MembershipCheck members(state);
  // The month of the last record's date, which nearly every record of a packet shares.
  std::string last_month_text;
  int last_month = 0;
  std::string_view bytes;
  while (reader.Next(bytes)) {
    const scoreboard::ScoreRecordView record = scoreboard::ViewRecord(bytes);
    if (!state.hub_list.empty() && !members.IsMember(record.EntryBbs)) {
      state.log.Zone(
          {"    ", WithoutTrailingBlanks(record.EntryBbs), ": Invalid BBS for this HUB"});
      ++state.tally.records_skipped;
      continue;
    }
    if (WithoutTrailingBlanks(record.EntryStem) != state.stem) {
      state.log.Line("    Expecting: " + state.stem +
                     "   Found: " + TrimTrailingBlanks(record.EntryStem));
      return RejectPacket(state, name);
    }
    if (state.hub) {
      const std::string_view month_text = record.EntryDate.substr(0, 2);
      if (last_month_text.empty() || month_text != last_month_text) {
        last_month_text.assign(month_text);
        last_month = static_cast<int>(NumericValue(month_text));
      }
      const int record_month = last_month;
      MonthVerdict verdict =
          CheckMonth(state.today.day, state.processed_flag_at_start, this_month, record_month);
      if (verdict == MonthVerdict::kBypassed) {
        state.log.Line("    Score data NOT for current month: BYPASSED");
        ++state.tally.records_skipped;
        continue;
      }
      if (verdict == MonthVerdict::kDropped) continue;
    }
    if (!std::isfinite(record.EntryScore)) {
      state.log.Zone({"   Invalid Score: ", WithoutTrailingBlanks(record.EntryName), " - Skipped"});
      ++state.tally.records_skipped;
      continue;
    }
    Merge(state, source, record);
  }
  if (reader.error() != 0) {
    // Part of the packet is merged already: it is set aside and the run starts again, so
    // that none of its records stay.
    std::string why = "Read " + FileProblem(reader.error());
    if (SetAside(state, name, why)) {
      state.log.Line("***** SET ASIDE UNREADABLE FILE - STARTING OVER *****");
      return StepResult::kRestart;
    }
    return StepResult::kStop;
  }
  return StepResult::kContinue;
}

}  // namespace

std::string SetAsideName(std::string_view packet_name, int attempt) {
  std::string base(packet_name);
  size_t dot = base.rfind('.');
  if (dot != std::string::npos) base[dot] = '_';
  if (attempt > 1) base += "-" + std::to_string(attempt);
  return base + ".BAD";
}

void LogLeftOut(RunState& state, std::string_view name, std::string_view bbs, double points) {
  if (state.log.OnlyCounting()) {
    state.log.Zone("");  // counted among the packet's lines not logged
    return;
  }
  state.log.Zone({"   Table Full (", std::to_string(state.table.Capacity()), "): Left Out ",
                  WithoutTrailingBlanks(name), " / ", WithoutTrailingBlanks(bbs),
                  PrintForm(points)});
}

void AddToTable(RunState& state, StandingsEntry entry) {
  if (std::optional<StandingsEntry> left_out = state.table.Append(std::move(entry))) {
    LogLeftOut(state, left_out->Name, left_out->Bbs, left_out->Points);
  }
}

StepResult ImportPackets(RunState& state) {
  std::vector<fs::path> found = platform::FindFiles(state.dir, state.stem + ".*");
  for (const fs::path& path : found) {
    std::string name = path.filename().string();
    if (!state.hub && !state.import_list.empty()) break;  // a node takes one packet per run
    if (state.import_list.size() >= kMaxImports) {
      state.log.Line(" Import List Full (" + std::to_string(kMaxImports) + "): " + name +
                     " Left For Next Run");
      continue;
    }
    state.import_list.push_back(name);
  }
  if (state.import_list.empty()) {
    state.screen.Color(4, 0);
    state.screen.Print("No Files Found to Import");
    state.screen.NewLine();
    return StepResult::kContinue;
  }
  scoreboard::ScoreFileReader reader;
  for (const std::string& name : state.import_list) {
    state.log.BeginPacket(name);
    StepResult result = TakeUpPacket(state, name, reader);
    state.log.EndPacket();
    state.log.Flush();
    if (result != StepResult::kContinue) return result;
  }
  state.table.SortByPoints();
  return StepResult::kContinue;
}

void CloseMonth(RunState& state) {
  int this_month = state.today.month;
  if (!state.hub || !state.day_one || state.processed_flag_at_start != 0 ||
      NumericValue(state.header.WinnerMonth) == this_month) {
    return;
  }
  char month_text[8];
  std::snprintf(month_text, sizeof month_text, "%02d", PreviousMonth(this_month));
  state.header.WinnerMonth = month_text;
  // The game appends its players unsorted, and a day without packets leaves the table as
  // loaded: sort it so the winner is the best score whatever arrived.
  state.table.SortByPoints();
  const StandingsEntry* best = nullptr;
  for (const StandingsEntry& entry : state.table.Entries()) {
    if (entry.Name.rfind("**", 0) != 0) {
      best = &entry;
      break;
    }
  }
  state.winner.Month = month_text;
  if (state.local_file_found) {
    state.winner.Name = best != nullptr ? best->Name : "";
    state.winner.Points = best != nullptr ? best->Points : 0;
    state.winner.Bbs = best != nullptr ? best->Bbs : "";
  }
  state.winner.ProcessedFlag = 1;
  state.table.Clear();
  if (TrimTrailingBlanks(state.winner.Name).empty()) state.winner.Name = scoreboard::kNoPriorWinner;
  state.winner = LineSafeWinner(state.winner);  // the headers carry what TOPIBBS.SCO reads back
  WriteWinnerFile(state);
  state.log.Line(" *** Monthly Processing Completed ***");
  state.screen.Color(14, 0);
  std::string winner = TrimTrailingBlanks(state.winner.Name);
  if (winner == scoreboard::kNoPriorWinner) {
    state.screen.Print("Month " + state.winner.Month + " closed: no winner (no scores)");
  } else {
    std::string bbs = TrimTrailingBlanks(state.winner.Bbs);
    state.screen.Print("Month " + state.winner.Month + " closed: winner " + winner +
                       (bbs.empty() ? "" : " of " + bbs) + " with" +
                       PrintForm(state.winner.Points) + "points");
  }
  state.screen.NewLine();
}

}  // namespace scorlink
