// Taking up packets, checking them and merging their records; the hub's month end.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string_view>
#include <system_error>

#include "platform/path_resolver.h"
#include "scorlink/packet_checks.h"
#include "scorlink/run_state.h"
#include "scorlink/text_lines.h"

namespace scorlink {

namespace fs = std::filesystem;
using scoreboard::TrimTrailingBlanks;

namespace {

// The bytes of a packet, or nothing when it cannot be read. Read straight into one string
// sized to the file: a hub takes up to 100 packets of a quarter megabyte each.
std::optional<std::string> ReadBytes(const fs::path& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  size_t expected =
      fstat(fd, &info) == 0 && info.st_size > 0 ? static_cast<size_t>(info.st_size) : 0;
  // One byte over the expected size shows whether the file grew since fstat.
  std::string bytes(expected + 1, '\0');
  size_t done = 0;
  for (;;) {
    if (done == bytes.size()) bytes.resize(bytes.size() * 2);
    ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  bytes.resize(done);
  return bytes;
}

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

void Merge(RunState& state, MergeRule rule, const scoreboard::ScoreRecordView& incoming) {
  if (std::optional<size_t> i = state.table.FindExact(incoming.EntryName, incoming.EntryBbs)) {
    if (rule == MergeRule::kReplace || state.table.At(*i).Points < incoming.EntryScore) {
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

// Takes up one packet. kContinue also when the packet is skipped.
StepResult TakeUpPacket(RunState& state, const std::string& name) {
  state.log.Line(" Imported: " + name);
  state.Progress("Importing: ", name);
  if (!state.hub_list.empty() && !NodeIsMember(state, name)) {
    state.log.Zone("   " + name + ": Invalid Node Number");
    return StepResult::kContinue;
  }
  std::optional<std::string> bytes = ReadBytes(state.PathOf(name));
  if (!bytes) {
    state.log.Line(" Unable to Read Packet: " + name + " - Skipped");
    return StepResult::kContinue;
  }
  const size_t record_count = scoreboard::RecordCount(bytes->size());
  if (record_count == 0) {
    state.log.Line(" Packet Shorter Than One Record: " + name + " - Skipped");
    return StepResult::kContinue;
  }
  scoreboard::RecordBytes header_bytes;
  std::copy_n(bytes->data(), scoreboard::kScoreRecordSize,
              reinterpret_cast<char*>(header_bytes.data()));
  state.header = scoreboard::DecodeHeader(header_bytes);
  const DoorRow* row = FindDoorByHeaderName(state.header.HeaderDoorName);
  if (row == nullptr) {
    state.log.Line(" Unknown Header Doorname: " + state.header.HeaderDoorName);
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
  MembershipCheck members(state);
  const std::string_view all_records(*bytes);
  for (size_t k = 1; k < record_count; ++k) {
    const scoreboard::ScoreRecordView record = scoreboard::ViewRecord(
        all_records.substr(k * scoreboard::kScoreRecordSize, scoreboard::kScoreRecordSize));
    if (!state.hub_list.empty() && !members.IsMember(record.EntryBbs)) {
      state.log.Zone(
          {"    ", WithoutTrailingBlanks(record.EntryBbs), ": Invalid BBS for this HUB"});
      continue;
    }
    if (WithoutTrailingBlanks(record.EntryStem) != state.stem) {
      state.log.Line("    Expecting: " + state.stem +
                     "   Found: " + TrimTrailingBlanks(record.EntryStem));
      return RejectPacket(state, name);
    }
    if (state.hub) {
      int record_month = static_cast<int>(NumericValue(record.EntryDate.substr(0, 2)));
      MonthVerdict verdict =
          CheckMonth(state.today.day, state.processed_flag_at_start, this_month, record_month);
      if (verdict == MonthVerdict::kBypassed) {
        state.log.Line("    Score data NOT for current month: BYPASSED");
        continue;
      }
      if (verdict == MonthVerdict::kDropped) continue;
    }
    if (!std::isfinite(record.EntryScore)) {
      state.log.Zone({"   Invalid Score: ", WithoutTrailingBlanks(record.EntryName), " - Skipped"});
      continue;
    }
    Merge(state, row->Rule, record);
  }
  return StepResult::kContinue;
}

}  // namespace

void LogLeftOut(RunState& state, std::string_view name, std::string_view bbs, double points) {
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
  for (const std::string& name : state.import_list) {
    StepResult result = TakeUpPacket(state, name);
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
}

}  // namespace scorlink
