/*
 * Holds the table of drop-file kinds and answers three lookups from it: every row, the row of a
 * kind number, and the kind a drop-file path names. Each row carries either the text-file columns
 * (line count, parse and format functions, the lines of minutes left and used) or its own read and
 * write steps, along with the error-log labels for failed reads and writes. FindDropFileKind
 * returns null for numbers without a row. DropFileKindOf aborts for them instead.
 * ChooseDropFileKind tests the rows in table order.
 */
#include "dropfiles/drop_file_kind.h"

#include <cstdlib>
#include <string>

#include "dropfiles/conversions.h"
#include "dropfiles/drop_file_steps.h"
#include "dropfiles/text_drop_files.h"

namespace dropfiles {

namespace {

// Returns false when the name is longer than the text, so substr never gets an offset past the
// end. Example: "C:\DOOR.SYS" (11 characters) and "DOOR.SYS" (8) compare substr(3).
bool EndsWith(std::string_view text, std::string_view name) {
  return text.size() >= name.size() && text.substr(text.size() - name.size()) == name;
}

// The kinds, in the order their names are tested.
constexpr DropFileKindRow kKinds[] = {
    {.kind = kKindPcboardSys,
     .name = "PCBOARD.SYS",
     .read_label = kLabelPcboardSys,
     .write_label = kLabelWritePcboardSys,
     .read_files = ReadPcboardSysFiles,
     .write_files = WritePcboardSysFiles},
    {.kind = kKindUsersSys,
     .name = "USERS.SYS",
     .read_label = kLabelUsersSys,
     .write_label = kLabelWriteUsersSys,
     .read_files = ReadUsersSysFiles,
     .write_files = WriteUsersSysFiles},
    {.kind = kKindDoorSys,
     .name = "DOOR.SYS",
     .read_label = kLabelDoorSys,
     .write_label = kLabelWriteDoorSys,
     .lines = 52,
     .minutes_left_line = 19,
     .parse = FillDoorSys,
     .format = DoorSysLines},
    {.kind = kKindCallInfo,
     .name = "CALLINFO.BBS",
     .read_label = kLabelCallInfo,
     .write_label = kLabelWriteCallInfo,
     .lines = 36,
     .minutes_left_line = 5,
     .minutes_used_line = 9,
     .parse = FillCallInfo,
     .format = CallInfoLines},
    {.kind = kKindDorinfo,
     .name = "DORINFO",
     .name_in_last_12 = true,
     .read_label = kLabelDorinfo,
     .write_label = kLabelWriteDorinfo,
     .lines = 13,
     .minutes_left_line = 12,
     .parse = FillDorinfo,
     .format = DorinfoLines},
    {.kind = kKindSfDoors,
     .name = "SFDOORS.DAT",
     .read_label = kLabelSfDoors,
     .write_label = kLabelWriteSfDoors,
     .lines = 33,
     .minutes_left_line = 7,
     .parse = FillSfDoors,
     .format = SfDoorsLines},
    {.kind = kKindUserInfo,
     .name = "USERINFO.DAT",
     .read_label = kLabelUserInfo,
     .write_label = kLabelWriteUserInfo,
     .lines = 19,
     .minutes_left_line = 8,
     .read_first = kKindDoorSys,
     .parse = FillUserInfo,
     .format = UserInfoLines},
    {.kind = kKindGtUser,
     .name = "GTUSER.BBS",
     .read_label = kLabelGtUser,
     .lines = 1,
     .parse = FillGtUser,
     .read_files = ReadGtUserFiles},
    {.kind = kKindTriBbs,
     .name = "TRIBBS.SYS",
     .read_label = kLabelTriBbs,
     .write_label = kLabelWriteTriBbs,
     .lines = 18,
     .minutes_left_line = 7,
     .parse = FillTriBbs,
     .format = TriBbsLines},
    {.kind = kKindDoor32,
     .name = "DOOR32.SYS",
     .read_label = kLabelDoor32,
     .lines = 11,
     .trim_lines = true,
     .parse = FillDoor32},
};

}  // namespace

// A view of the static array, so it stays valid for the whole run.
std::span<const DropFileKindRow> DropFileKinds() { return kKinds; }

// Linear search of the rows. It returns null for 0, 5, -1 and any number above 11, since no row
// carries these.
const DropFileKindRow* FindDropFileKind(int kind) {
  for (const DropFileKindRow& row : kKinds) {
    if (row.kind == kind) return &row;
  }
  return nullptr;
}

// Returns a reference so callers skip the null check that FindDropFileKind needs.
const DropFileKindRow& DropFileKindOf(DropFileKindNumber kind) {
  const DropFileKindRow* row = FindDropFileKind(kind);
  if (row == nullptr) std::abort();  // every kind a reader or writer names has its row
  return *row;
}

DropFileKindNumber ChooseDropFileKind(std::string_view drop_file_path) {
  // Upper-casing makes the match case-blind, since every row's name is stored in upper case.
  const std::string path = UpperCase(drop_file_path);
  for (const DropFileKindRow& row : kKinds) {
    // Example: "c:\bbs\dorinfo1.def" upper-cases to a path whose last 12 characters are
    // "DORINFO1.DEF". These contain "DORINFO", so the kind is 6.
    const bool named = row.name_in_last_12 ? Right(path, 12).find(row.name) != std::string::npos
                                           : EndsWith(path, row.name);
    // The first matching row in table order wins.
    if (named) return row.kind;
  }
  // Also reached for an empty path, because every row's name is non-empty.
  return kKindUnknown;
}

}  // namespace dropfiles
