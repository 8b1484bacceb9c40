// libFuzzer targets for the drop-file readers, one per reader, chosen at compile time with
// -DKLUNE_FUZZ_READER=<n> (see fuzz/fuzz_files.sh). Each feeds arbitrary bytes to the
// reader and checks what must hold for any input:
//   - the reader either fills SessionInfo or throws platform::RuntimeError with one of the
//     reader's own error numbers (5, 6, 62); anything else escaping is a finding;
//   - what is written back is well formed: every line ends in CR LF and the line count is the
//     format's; a PCBoard record keeps its size and every byte the door does not write;
//   - what the door writes back, it can read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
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

// Every line ends in CR LF, no CR or LF inside a line; returns the number of lines.
size_t CheckLines(const std::string& text) {
  size_t lines = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      Check(i + 1 < text.size() && text[i + 1] == '\n');
      ++lines;
      ++i;
    } else {
      Check(text[i] != '\n');
    }
  }
  Check(text.empty() || text.back() == '\n');
  return lines;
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

void RunText(std::string_view bytes) {
  SessionInfo info;
  std::string out;
  size_t min_lines = 0, max_lines = 0;
  switch (KLUNE_FUZZ_READER) {
    case 3:  // DOOR.SYS
      ParseDoorSys(SplitLines(bytes, kDoorSysLines, true), kNow, info);
      EndSession(info);
      out = FormatDoorSys(info);
      min_lines = 32, max_lines = 52;
      ParseDoorSys(SplitLines(out, kDoorSysLines, true), kNow, info);
      break;
    case 4:
      ParseCallInfo(SplitLines(bytes, kCallInfoLines, true), info);
      EndSession(info);
      out = FormatCallInfo(info);
      min_lines = max_lines = 36;
      ParseCallInfo(SplitLines(out, kCallInfoLines, true), info);
      break;
    case 6:
      ParseDorinfo(SplitLines(bytes, kDorinfoLines, true), "C:\\DORINFO3.DEF", kNow, info);
      EndSession(info);
      out = FormatDorinfo(info);
      min_lines = 12, max_lines = 13;
      ParseDorinfo(SplitLines(out, kDorinfoLines, true), "C:\\DORINFO3.DEF", kNow, info);
      break;
    case 7:
      ParseSfDoors(SplitLines(bytes, kSfDoorsLines, true), kNow, info);
      EndSession(info);
      out = FormatSfDoors(info);
      min_lines = 32, max_lines = 33;
      ParseSfDoors(SplitLines(out, kSfDoorsLines, true), kNow, info);
      break;
    case 8:
      ParseUserInfo(SplitLines(bytes, kUserInfoLines, true), info);
      EndSession(info);
      out = FormatUserInfo(info);
      min_lines = max_lines = 19;
      ParseUserInfo(SplitLines(out, kUserInfoLines, true), info);
      break;
    case 9:
      ParseGtUser(SplitLines(bytes, kGtUserLines, true), kNow, info);
      Check(info.SecurityLevel >= 1 && info.SecurityLevel <= 63);
      return;  // never written back
    case 10:
      ParseTriBbs(SplitLines(bytes, kTriBbsLines, false), kNow, info);
      EndSession(info);
      out = FormatTriBbs(info);
      min_lines = max_lines = 18;
      ParseTriBbs(SplitLines(out, kTriBbsLines, false), kNow, info);
      break;
    default:
      return;  // a PCBoard reader
  }
  size_t lines = CheckLines(out);
  Check(lines >= min_lines && lines <= max_lines);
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
    // Only the readers' own verdicts: bad cut (5), overflow (6), too short (62).
    if (e.code() != 5 && e.code() != 6 && e.code() != 62) std::abort();
  }
  return 0;
}
