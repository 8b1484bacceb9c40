#ifndef DROPFILES_DROP_FILE_KIND_H_
#define DROPFILES_DROP_FILE_KIND_H_

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dropfiles/session_info.h"
#include "platform/clock.h"
#include "platform/errors.h"

namespace dropfiles {

// DropFileKind: which drop file was read. 5 belongs to no file.
enum DropFileKindNumber : int {
  kKindNone = 0,        // local test, nothing read
  kKindPcboardSys = 1,  // PCBOARD.SYS with PCBOARD.DAT and the users file
  kKindUsersSys = 2,    // USERS.SYS with PCBOARD.SYS, PCBOARD.DAT and the users file
  kKindDoorSys = 3,
  kKindCallInfo = 4,
  kKindDorinfo = 6,
  kKindSfDoors = 7,
  kKindUserInfo = 8,  // DOOR.SYS of the same folder read first
  kKindGtUser = 9,    // never written back
  kKindTriBbs = 10,
  kKindDoor32 = 11,   // never written back
  kKindUnknown = -1,  // the path names no drop file the door knows
};
// The number no drop file has: a session of this kind writes nothing back, and says nothing.
constexpr int kKindWithoutFile = 5;

// Error-log line numbers: where a failure happened, as the sysop reads it in HATCHW.ERR.
// The drop-file name of configuration line 1 names no kind the door knows:
constexpr int kLabelDropFileName = 11;
// Readers (the first eight are the ones CheckDropFile reports a missing file with):
constexpr int kLabelCallInfo = 20;
constexpr int kLabelDoorSys = 30;  // also the DOOR.SYS read for USERINFO.DAT
constexpr int kLabelDorinfo = 40;
constexpr int kLabelGtUser = 45;
constexpr int kLabelPcboardSys = 50;
constexpr int kLabelPcboardDat = 51;
constexpr int kLabelUsersFile = 52;
constexpr int kLabelUsersSys = 55;
constexpr int kLabelTriBbs = 73;
constexpr int kLabelDoor32 = 32;
constexpr int kLabelUserInfo = 75;
constexpr int kLabelSfDoors = 120;
// Writers: 200 + the kind, and the users-file record.
constexpr int kLabelWritePcboardSys = 201;
constexpr int kLabelWriteUsersSys = 202;
constexpr int kLabelWriteDoorSys = 203;
constexpr int kLabelWriteCallInfo = 204;
constexpr int kLabelWriteDorinfo = 206;
constexpr int kLabelWriteSfDoors = 207;
constexpr int kLabelWriteUserInfo = 208;
constexpr int kLabelWriteTriBbs = 210;
constexpr int kLabelWriteUsersFile = 211;

struct DropFileContext;   // drop_file_io.h
struct WriteBackContext;  // drop_file_io.h

// What a kind's parse function is given besides the lines: the path the file was named by
// (DORINFOx.DEF takes its node number from it) and the clock at start-up.
struct ParseInput {
  std::string_view path;
  platform::LocalTime now;
};

// One drop-file kind: everything that chooses, reads, writes back and fuzzes it. Adding a kind
// is a row in DropFileKinds() (drop_file_kind.cc) and its parse and format functions.
struct DropFileKindRow {
  DropFileKindNumber kind = kKindNone;
  // The end of the upper-cased path that names the kind, or, with `name_in_last_12`, a text
  // found within the path's last 12 characters (DORINFOx.DEF).
  std::string_view name;
  bool name_in_last_12 = false;
  int read_label = 0;   // the error-log line of a failed read
  int write_label = 0;  // the error-log line of a failed write-back; 0: never written back
  // A text kind: how many lines the reader takes, whether the blanks around each are stripped
  // before they are parsed, and the lines the write-back is made for: the minutes left (the
  // one value a write-back always changes, so a file that does not reach it was cut short) and
  // the minutes used where the format has them (0: none).
  size_t lines = 0;
  bool trim_lines = false;
  size_t minutes_left_line = 0;
  size_t minutes_used_line = 0;
  // The kind of the file in the same folder that is read first, or kKindNone (USERINFO.DAT
  // takes DOOR.SYS first and overwrites what both carry).
  DropFileKindNumber read_first = kKindNone;
  // Fills SessionInfo from the lines (ParseTextDropFile does what every text kind shares).
  void (*parse)(const std::vector<std::string>& lines, const ParseInput& input,
                SessionInfo& info) = nullptr;
  // Every line of the format as the door writes it (text_drop_files.h); null for a kind not
  // written back as text.
  std::vector<std::string> (*format)(const SessionInfo& info) = nullptr;
  // A kind that is more than its one text file (the PCBoard records, GTUSER.BBS's lines of the
  // configuration file) is read, and written back, by these instead (drop_file_steps.h).
  void (*read_files)(SessionInfo& info, const DropFileContext& context) = nullptr;
  std::optional<platform::RuntimeError> (*write_files)(const SessionInfo& info,
                                                       const WriteBackContext& context) = nullptr;

  bool WrittenBack() const { return write_label != 0; }
  bool WrittenBackAsText() const { return format != nullptr; }
};

// Every kind, in the order ChooseDropFileKind tests their names.
std::span<const DropFileKindRow> DropFileKinds();

// The row of a kind number; nullptr for kKindNone, kKindWithoutFile and unknown numbers.
const DropFileKindRow* FindDropFileKind(int kind);
// The row of a kind that has one (a programming error otherwise).
const DropFileKindRow& DropFileKindOf(DropFileKindNumber kind);

// The kind a drop-file path names: the first row whose name the upper-cased path ends with
// (PCBOARD.SYS, USERS.SYS, DOOR.SYS, CALLINFO.BBS), whose last 12 characters contain it
// (DORINFO), or ends with (SFDOORS.DAT, USERINFO.DAT, GTUSER.BBS, TRIBBS.SYS, DOOR32.SYS).
// kKindUnknown otherwise.
DropFileKindNumber ChooseDropFileKind(std::string_view drop_file_path);

}  // namespace dropfiles

#endif  // DROPFILES_DROP_FILE_KIND_H_
