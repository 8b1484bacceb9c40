// libFuzzer targets for the drop-file readers, one per reader, chosen at compile time with
// -DKLUNE_FUZZ_READER=<n> (see fuzz/fuzz_files.sh). Each feeds arbitrary bytes to the
// reader and checks what must hold for any input:
//   - the reader either fills SessionInfo or throws platform::RuntimeError with one of the
//     reader's own error numbers (5, 6, 62); anything else escaping is a finding;
//   - what is written back has as many lines as were read, each with its own line end, and
//     every line but the minutes left byte for byte; a PCBoard record keeps its size and every
//     byte the door does not write;
//   - what the door writes back, it can read again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dropfiles/conversions.h"
#include "dropfiles/pcboard_files.h"
#include "dropfiles/pcboard_layout.h"
#include "dropfiles/session_setup.h"
#include "dropfiles/text_drop_files.h"
#include "platform/errors.h"

#ifndef KLUNE_FUZZ_READER
#define KLUNE_FUZZ_READER 1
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
  platform::LocalTime t;
  t.year = 1994;
  t.month = 3;
  t.day = 7;
  t.hour = 10;
  t.minute = 20;
  return t;
}();

// Reads `bytes` as the door reads a text drop file (its lines as the BBS wrote them, their
// ends and what follows them kept), runs `parse` and keeps the layout beside the lines.
template <typename Parse>
FileLines ReadAs(std::string_view bytes, size_t max_lines, SessionInfo& info, Parse parse) {
  FileLines file = SplitFileLines(bytes, max_lines);
  parse(file.lines, info);
  info.LineEndsRead = file.ends;
  info.RestRead = file.rest;
  return file;
}

void RunText(std::string_view bytes) {
  SessionInfo info;
  size_t max_lines = 0;
  std::vector<size_t> rewritten;  // the lines the write-back is for
  std::string (*format)(const SessionInfo&) = nullptr;
  std::function<void(const std::vector<std::string>&, SessionInfo&)> parse;
  switch (KLUNE_FUZZ_READER) {
    case 3:  // DOOR.SYS
      parse = [](const auto& lines, SessionInfo& i) { ParseDoorSys(lines, kNow, i); };
      format = FormatDoorSys, max_lines = kDoorSysLines, rewritten = {19};
      break;
    case 4:
      parse = [](const auto& lines, SessionInfo& i) { ParseCallInfo(lines, i); };
      format = FormatCallInfo, max_lines = kCallInfoLines, rewritten = {5, 9};
      break;
    case 6:
      parse = [](const auto& lines, SessionInfo& i) {
        ParseDorinfo(lines, "C:\\DORINFO3.DEF", kNow, i);
      };
      format = FormatDorinfo, max_lines = kDorinfoLines, rewritten = {12};
      break;
    case 7:
      parse = [](const auto& lines, SessionInfo& i) { ParseSfDoors(lines, kNow, i); };
      format = FormatSfDoors, max_lines = kSfDoorsLines, rewritten = {7};
      break;
    case 8:
      parse = [](const auto& lines, SessionInfo& i) { ParseUserInfo(lines, i); };
      format = FormatUserInfo, max_lines = kUserInfoLines, rewritten = {8};
      break;
    case 9:
      ParseGtUser(SplitLines(bytes, kGtUserLines, true), kNow, info);
      Check(info.SecurityLevel >= 1 && info.SecurityLevel <= 63);
      return;  // never written back
    case 10:
      parse = [](const auto& lines, SessionInfo& i) { ParseTriBbs(lines, kNow, i); };
      format = FormatTriBbs, max_lines = kTriBbsLines, rewritten = {7};
      break;
    default:
      return;  // a PCBoard reader
  }
  const FileLines read = ReadAs(bytes, max_lines, info, parse);
  EndSession(info);
  const std::string out = format(info);
  // As many lines as were read, each with its own end, then the rest of the file; every line
  // but the minutes byte for byte (the call changed nothing else).
  const FileLines back = SplitFileLines(out, read.lines.size());
  Check(back.lines.size() == read.lines.size());
  Check(back.ends == read.ends);
  Check(back.rest == read.rest);
  for (size_t i = 0; i < read.lines.size(); ++i) {
    if (std::find(rewritten.begin(), rewritten.end(), i + 1) != rewritten.end()) continue;
    Check(back.lines[i] == read.lines[i]);
  }
  // What the door writes back, it can read again, to the same caller.
  SessionInfo again;
  ReadAs(out, max_lines, again, parse);
  Check(again.CallerName == info.CallerName);
  Check(again.SecurityLevel == info.SecurityLevel);
}

void RunPcboard(std::string_view bytes) {
  SessionInfo info;
  switch (KLUNE_FUZZ_READER) {
    case 1: {  // PCBOARD.SYS, both set-ups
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
      break;
    }
    case 11: {  // the users-file record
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
      break;
    }
    case 12: {  // USERS.SYS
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
      break;
    }
    case 13:  // PCBOARD.DAT
      ParsePcboardDat(bytes, info);
      Check(info.UseRecordLocking == 0 || info.UseRecordLocking == 1);
      break;
    default:
      break;  // a text reader
  }
}

}  // namespace
}  // namespace dropfiles

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    if (KLUNE_FUZZ_READER == 1 || KLUNE_FUZZ_READER >= 11)
      dropfiles::RunPcboard(bytes);
    else
      dropfiles::RunText(bytes);
  } catch (const platform::RuntimeError& e) {
    // Only the readers' own verdicts: a bad cut, an overflow, a file too short.
    if (e.code() != platform::DosError::kIllegalFunctionCall &&
        e.code() != platform::DosError::kOverflow && e.code() != platform::DosError::kInputPastEnd)
      std::abort();
  }
  return 0;
}
