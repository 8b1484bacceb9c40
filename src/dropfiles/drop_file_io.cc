#include "dropfiles/drop_file_io.h"

#include <filesystem>
#include <system_error>

#include "dropfiles/conversions.h"
#include "dropfiles/drop_file_kind.h"
#include "dropfiles/file_access.h"
#include "dropfiles/pcboard_files.h"
#include "dropfiles/pcboard_layout.h"
#include "dropfiles/text_drop_files.h"
#include "platform/errors.h"
#include "platform/path_resolver.h"

namespace dropfiles {

namespace fs = std::filesystem;

namespace {

// A text drop file is a few hundred bytes; whatever lies beyond this is not a drop file's.
constexpr size_t kTextFileLimit = 1 << 20;

// `path` without its last `count` characters, followed by `name`.
std::string Beside(const std::string& path, size_t count, const char* name) {
  return path.substr(0, path.size() >= count ? path.size() - count : 0) + name;
}

fs::path Resolve(const std::string& name) { return platform::ResolvePath(name); }

bool IsFile(const fs::path& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(path, ec);
}

std::vector<std::string> ReadTextDropFile(const std::string& path, int label, size_t max_lines,
                                          bool strip, DropFileUi& ui) {
  CheckDropFile(path, label, ui);
  return SplitLines(ReadFileBytes(Resolve(path), kTextFileLimit, label), max_lines, strip);
}

void ReadPcboardDatStep(SessionInfo& info, const DropFileContext& context) {
  if (!context.pcbdat.empty()) {
    info.PcboardDatPath = context.pcbdat;
  } else if (info.DropFileKind == kKindPcboardSys) {
    info.PcboardDatPath = Beside(Trim(info.DropFilePath), 3, "DAT");
  } else {
    info.PcboardDatPath = Beside(info.DropFilePath, 9, "PCBOARD.DAT");
  }
  ParsePcboardDat(ReadFileBytes(Resolve(info.PcboardDatPath), kTextFileLimit, kLabelPcboardDat),
                  info);
}

void ReadUsersFileStep(SessionInfo& info, int kind) {
  ParsePcbUserRecord(ReadRecord(Resolve(info.UsersFilePath), info.UserRecordNumber,
                                pcbuser::kRecordSize, kLabelUsersFile),
                     kind, info);
}

void ReadPcboardSysKind(SessionInfo& info, const DropFileContext& context) {
  info.DropFileKind = kKindPcboardSys;
  CheckDropFile(info.DropFilePath, kLabelPcboardSys, context.ui);
  const fs::path path = Resolve(info.DropFilePath);
  ParsePcboardSys(ReadFileBytes(path, pcbsys::kRecordSize, kLabelPcboardSys), kKindPcboardSys,
                  info);
  if (info.ConnectBaud.empty()) throw EndProgram();
  ReadPcboardDatStep(info, context);
  ReadUsersFileStep(info, kKindPcboardSys);
  info.ResolvedDropFilePath = path.string();
}

void ReadUsersSysKind(SessionInfo& info, const DropFileContext& context) {
  info.DropFileKind = kKindUsersSys;
  const fs::path pcboard_sys = Resolve(Beside(info.DropFilePath, 9, "PCBOARD.SYS"));
  std::string record;
  if (IsFile(pcboard_sys))
    record = ReadFileBytes(pcboard_sys, pcbsys::kRecordSize, kLabelPcboardSys);
  if (record.size() < pcbsys::kRecordSize) {
    context.ui.ShowPcboardSysError();
    throw EndProgram();
  }
  ParsePcboardSys(record, kKindUsersSys, info);
  if (info.ConnectBaud.empty()) throw EndProgram();
  ReadPcboardDatStep(info, context);
  ReadUsersFileStep(info, kKindUsersSys);
  CheckDropFile(info.DropFilePath, kLabelUsersSys, context.ui);
  const fs::path path = Resolve(info.DropFilePath);
  ParseUsersSys(ReadFileBytes(path, userssys::kLongSize, kLabelUsersSys), info);
  info.ResolvedDropFilePath = path.string();
}

void ReadGtUserKind(SessionInfo& info, const DropFileContext& context) {
  if (context.next_config_line) {
    if (std::optional<std::string> port = context.next_config_line()) {
      info.ComPortName = Trim(*port);
      info.ComPort = Int16Of(*port, kLabelGtUser);
      if (std::optional<std::string> node = context.next_config_line())
        info.NodeNumber = Int16Of(*node, kLabelGtUser);
    }
  }
  if (info.ComPort < 1) info.ComPort = 1;
  if (info.NodeNumber < 1) info.NodeNumber = 1;
  info.DropFileKind = kKindGtUser;
  ParseGtUser(ReadTextDropFile(info.DropFilePath, kLabelGtUser, kGtUserLines, true, context.ui),
              context.now, info);
}

}  // namespace

void CheckDropFile(const std::string& path, int label, DropFileUi& ui) {
  if (IsFile(Resolve(path))) return;
  ui.ShowMissingDropFile();
  throw platform::RuntimeError(kErrFileNotFound, label, "drop file not found: " + path);
}

void ReadDropFile(SessionInfo& info, const DropFileContext& context) {
  const std::string& path = info.DropFilePath;
  DropFileUi& ui = context.ui;
  switch (ChooseDropFileKind(path)) {
    case kKindPcboardSys:
      ReadPcboardSysKind(info, context);
      return;
    case kKindUsersSys:
      ReadUsersSysKind(info, context);
      return;
    case kKindDoorSys:
      info.DropFileKind = kKindDoorSys;
      ParseDoorSys(ReadTextDropFile(path, kLabelDoorSys, kDoorSysLines, true, ui), context.now,
                   info);
      break;
    case kKindCallInfo:
      info.DropFileKind = kKindCallInfo;
      ParseCallInfo(ReadTextDropFile(path, kLabelCallInfo, kCallInfoLines, true, ui), info);
      break;
    case kKindDorinfo:
      info.DropFileKind = kKindDorinfo;
      ParseDorinfo(ReadTextDropFile(path, kLabelDorinfo, kDorinfoLines, true, ui), path,
                   context.now, info);
      break;
    case kKindSfDoors:
      info.DropFileKind = kKindSfDoors;
      ParseSfDoors(ReadTextDropFile(path, kLabelSfDoors, kSfDoorsLines, true, ui), context.now,
                   info);
      break;
    case kKindUserInfo: {
      // The DOOR.SYS of the same folder first; USERINFO.DAT then overwrites what it also has.
      info.DropFileKind = kKindDoorSys;
      const std::string door_sys = Beside(path, 12, "DOOR.SYS");
      ParseDoorSys(ReadTextDropFile(door_sys, kLabelDoorSys, kDoorSysLines, true, ui), context.now,
                   info);
      info.DropFileKind = kKindUserInfo;
      ParseUserInfo(ReadTextDropFile(path, kLabelUserInfo, kUserInfoLines, true, ui), info);
      break;
    }
    case kKindGtUser:
      ReadGtUserKind(info, context);
      break;
    case kKindTriBbs:
      info.DropFileKind = kKindTriBbs;
      ParseTriBbs(ReadTextDropFile(path, kLabelTriBbs, kTriBbsLines, false, ui), context.now, info);
      break;
    case kKindDoor32:
      info.DropFileKind = kKindDoor32;
      ParseDoor32(ReadTextDropFile(path, kLabelDoor32, kDoor32Lines, true, ui), context.now, info);
      break;
    default:
      ui.ShowConfigurationError();
      throw EndProgram();
  }
  info.ResolvedDropFilePath = Resolve(path).string();
}

namespace {

fs::path DropFileTarget(const SessionInfo& info) {
  return info.ResolvedDropFilePath.empty() ? Resolve(info.DropFilePath)
                                           : fs::path(info.ResolvedDropFilePath);
}

// Stores the caller's record in the users file. A users file that is not there is not made
// anew: its error is returned and the write-back goes on. Any other failure ends it.
std::optional<platform::RuntimeError> UpdatePcbUserRecord(const SessionInfo& info) {
  try {
    WriteRecord(Resolve(info.UsersFilePath), info.UserRecordNumber, FormatPcbUserRecord(info),
                kLabelWriteUsersFile, IfMissing::kFail);
  } catch (const platform::RuntimeError& e) {
    if (e.code() != kErrFileNotFound) throw;
    return e;
  }
  return std::nullopt;
}

}  // namespace

std::optional<platform::RuntimeError> WriteBackDropFile(const SessionInfo& info,
                                                        const WriteBackContext& context) {
  switch (info.DropFileKind) {
    case kKindPcboardSys: {
      std::optional<platform::RuntimeError> users_file = UpdatePcbUserRecord(info);
      WriteRecord(DropFileTarget(info), 1, FormatPcboardSys(info), kLabelWritePcboardSys);
      return users_file;
    }
    case kKindUsersSys: {
      std::optional<platform::RuntimeError> users_file = UpdatePcbUserRecord(info);
      WriteRecord(Resolve(Beside(info.DropFilePath, 9, "PCBOARD.SYS")), 1, FormatPcboardSys(info),
                  kLabelWritePcboardSys);
      WriteRecord(DropFileTarget(info), 1,
                  FormatUsersSys(info, context.sysop_time_adjust, context.now),
                  kLabelWriteUsersSys);
      return users_file;
    }
    case kKindDoorSys:
      ReplaceFile(DropFileTarget(info), FormatDoorSys(info), kLabelWriteDoorSys);
      return std::nullopt;
    case kKindCallInfo:
      ReplaceFile(DropFileTarget(info), FormatCallInfo(info), kLabelWriteCallInfo);
      return std::nullopt;
    case kKindDorinfo:
      ReplaceFile(DropFileTarget(info), FormatDorinfo(info), kLabelWriteDorinfo);
      return std::nullopt;
    case kKindSfDoors:
      ReplaceFile(DropFileTarget(info), FormatSfDoors(info), kLabelWriteSfDoors);
      return std::nullopt;
    case kKindUserInfo:
      ReplaceFile(DropFileTarget(info), FormatUserInfo(info), kLabelWriteUserInfo);
      return std::nullopt;
    case kKindTriBbs:
      ReplaceFile(DropFileTarget(info), FormatTriBbs(info), kLabelWriteTriBbs);
      return std::nullopt;
    case 5:
    case kKindGtUser:
    case kKindDoor32:
      return std::nullopt;  // no drop file of this kind is written back
    default:
      context.ui.ShowWriteError();
      return std::nullopt;
  }
}

}  // namespace dropfiles
