#ifndef DROPFILES_DROP_FILE_KIND_H_
#define DROPFILES_DROP_FILE_KIND_H_

#include <string_view>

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

// The kind a drop-file path names, tested in this order on the upper-cased path: ends with
// PCBOARD.SYS, USERS.SYS, DOOR.SYS, CALLINFO.BBS; last 12 characters contain DORINFO; ends
// with SFDOORS.DAT, USERINFO.DAT, GTUSER.BBS, TRIBBS.SYS, DOOR32.SYS. kKindUnknown otherwise.
DropFileKindNumber ChooseDropFileKind(std::string_view drop_file_path);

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

}  // namespace dropfiles

#endif  // DROPFILES_DROP_FILE_KIND_H_
