// libFuzzer targets for the drop-file readers, one per reader, chosen at compile time with
// -DKLUNE_FUZZ_FILE="<file name>" (see fuzz/fuzz_files.sh): a drop file's name picks its kind
// and everything about it from the kind table (drop_file_kind.h); "PCBOARD.DAT" and "USERS"
// name the PCBoard files read beside PCBOARD.SYS. Each feeds arbitrary bytes to the reader and
// checks what must hold for any input:
//   - the reader either fills SessionInfo or throws platform::RuntimeError with one of the
//     reader's own error numbers (5, 6, 62); anything else escaping is a finding;
//   - what is written back has as many lines as were read, each with its own line end, and
//     every line but the minutes left (and used) byte for byte; a PCBoard record keeps its
//     size and every byte the door does not write;
//   - what the door writes back, it can read again;
//   - a kind never written back (GTUSER.BBS, DOOR32.SYS) leaves its values in their ranges.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "dropfiles/conversions.h"
#include "dropfiles/drop_file_kind.h"
#include "dropfiles/pcboard_files.h"
#include "dropfiles/pcboard_layout.h"
#include "dropfiles/session_setup.h"
#include "dropfiles/text_drop_files.h"
#include "platform/errors.h"

#ifndef KLUNE_FUZZ_FILE
#define KLUNE_FUZZ_FILE "DOOR.SYS"
#endif

namespace dropfiles {
namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// The time keeping as the door does it before the write-back.
void EndSession(SessionInfo& info) {
  FinishSessionInfo(info);
  info.MinutesLeftNow = info.TimeLeftMinutes < 1 ? 0 : info.TimeLeftMinutes;
  info.MinutesUsed = 10;
}

// Bytes outside the written offsets are unchanged.
void CheckKept(std::string_view before, const std::string& after,
               std::initializer_list<std::pair<size_t, size_t>> written) {
  Check(after.size() == before.size());
  for (size_t i = 0; i < before.size(); ++i) {
    bool is_written = false;
    for (const auto& [off, len] : written) is_written |= i >= off && i < off + len;
    if (!is_written) Check(after[i] == before[i]);
  }
}

const platform::LocalTime kNow = [] {
  return platform::LocalTime{.year = 1994, .month = 3, .day = 7, .hour = 10, .minute = 20};
}();

constexpr std::string_view kFile = KLUNE_FUZZ_FILE;

// The file's lines as the door reads them for `row`'s kind (as the BBS wrote them, blanks
// stripped where the kind wants that), parsed; their ends and what follows them kept beside.
FileLines ReadAs(const DropFileKindRow& row, std::string_view bytes, SessionInfo& info) {
  FileLines file = SplitFileLines(bytes, row.lines);
  if (row.trim_lines) {
    for (std::string& line : file.lines) line = Trim(line);
  }
  const std::string path = "C:\\" + std::string(kFile);
  ParseTextDropFile(row, file.lines, ParseInput{path, kNow}, info);
  if (row.WrittenBackAsText()) {
    info.LineEndsRead = file.ends;
    info.RestRead = file.rest;
  }
  return file;
}

// The values of a kind the door only reads, in the ranges the door relies on.
void CheckReadOnly(const DropFileKindRow& row, const SessionInfo& info) {
  switch (row.kind) {
    case kKindGtUser:
      Check(info.SecurityLevel >= 1 && info.SecurityLevel <= 63);
      break;
    case kKindDoor32:
      Check(info.CommType >= 0 && info.CommType <= 2);
      Check(info.CommHandle >= -1);
      Check(info.TimeLeftMinutes >= 0 && info.TimeLeftMinutes <= 1440);
      Check(info.NodeNumber >= 1 && info.NodeNumber <= 32767);
      Check(info.SecurityLevel >= 0 && info.UserRecordNumber >= 0);
      Check(!info.ConnectBaud.empty());
      Check(!info.CallerName.empty() || info.AliasName.empty());
      if (info.CommType == 0) Check(info.ConnectBaud == "LOCAL");
      break;
    default:
      Check(false);  // a read-only kind without its checks
  }
}

void RunText(const DropFileKindRow& row, std::string_view bytes) {
  SessionInfo info;
  const FileLines read = ReadAs(row, bytes, info);
  Check(info.DropFileKind == row.kind);
  if (!row.WrittenBack()) {
    CheckReadOnly(row, info);
    return;
  }
  EndSession(info);
  const std::string out = FormatTextDropFile(row, info);
  // As many lines as were read, each with its own end, then the rest of the file; every line
  // but the minutes byte for byte (the call changed nothing else).
  const FileLines back = SplitFileLines(out, read.lines.size());
  Check(back.lines.size() == read.lines.size());
  Check(back.ends == read.ends);
  Check(back.rest == read.rest);
  for (size_t i = 0; i < read.lines.size(); ++i) {
    const size_t n = i + 1;
    if (n == row.minutes_left_line || n == row.minutes_used_line) continue;
    Check(back.lines[i] == read.lines[i]);
  }
  // What the door writes back, it can read again, to the same caller.
  SessionInfo again;
  ReadAs(row, out, again);
  Check(again.CallerName == info.CallerName);
  Check(again.SecurityLevel == info.SecurityLevel);
}

// PCBOARD.SYS in both set-ups: as the drop file (kind 1) and beside USERS.SYS (kind 2).
void RunPcboardSys(std::string_view bytes) {
  SessionInfo info;
  const int kind = !bytes.empty() && (bytes[0] & 1) ? 1 : 2;
  ParsePcboardSys(bytes, kind, info);
  EndSession(info);
  using namespace pcbsys;
  CheckKept(bytes.substr(0, kRecordSize), FormatPcboardSys(info),
            {{0, 9},
             {kGraphics, 2},
             {kMinutesUsed, 2},
             {kKilobytesAllowed, 2},
             {kLanguage, kind == 1 ? 4u : 0u},
             {kMinutesLeft, 2}});
}

// The caller's record of the PCBoard users file.
void RunUsersFile(std::string_view bytes) {
  SessionInfo info;
  const int kind = !bytes.empty() && (bytes[0] & 1) ? 1 : 2;
  ParsePcbUserRecord(bytes, kind, info);
  using namespace pcbuser;
  CheckKept(bytes.substr(0, kRecordSize), FormatPcbUserRecord(info),
            {{kCity, 24},
             {kDataPhone, 26},
             {kLastCall, 6},
             {kExpert, 2},
             {kLastScan, 14},
             {kComment, 30},
             {kExpiry, 6}});
}

void RunUsersSys(std::string_view bytes) {
  SessionInfo info;
  ParseUsersSys(bytes, info);
  using namespace userssys;
  const size_t h = kHeaderSize;
  const std::string out = FormatUsersSys(info, -5, kNow);
  CheckKept(bytes.substr(0, info.UsersSysRecord.size()), out,
            {{kUpdated, 1},
             {h + kLastTimeOn, 6},
             {h + kProtocol, 1},
             {h + kSecurity, 2},
             {h + kPageLength, 9},
             {h + kElapsed, 4},
             {h + kLastConference, 11},
             {h + kMessagesRead, 8},
             {h + kAlias, 26}});
  SessionInfo again;
  ParseUsersSys(out, again);
  Check(again.UsersSysVersion == info.UsersSysVersion);
}

void RunPcboardDat(std::string_view bytes) {
  SessionInfo info;
  ParsePcboardDat(bytes, info);
  Check(info.UseRecordLocking == 0 || info.UseRecordLocking == 1);
}

void Run(std::string_view bytes) {
  if (kFile == "PCBOARD.DAT") return RunPcboardDat(bytes);
  if (kFile == "USERS") return RunUsersFile(bytes);
  const DropFileKindRow* row = FindDropFileKind(ChooseDropFileKind(kFile));
  Check(row != nullptr);
  if (row->kind == kKindPcboardSys) return RunPcboardSys(bytes);
  if (row->kind == kKindUsersSys) return RunUsersSys(bytes);
  Check(row->parse != nullptr);
  RunText(*row, bytes);
}

}  // namespace
}  // namespace dropfiles

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    dropfiles::Run(bytes);
  } catch (const platform::RuntimeError& e) {
    // Only the readers' own verdicts: a bad cut, an overflow, a file too short.
    if (e.code() != platform::DosError::kIllegalFunctionCall &&
        e.code() != platform::DosError::kOverflow && e.code() != platform::DosError::kInputPastEnd)
      std::abort();
  }
  return 0;
}
