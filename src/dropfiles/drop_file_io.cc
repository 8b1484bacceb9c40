#include "dropfiles/drop_file_io.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "dropfiles/conversions.h"
#include "dropfiles/drop_file_kind.h"
#include "dropfiles/file_access.h"
#include "dropfiles/pcboard_files.h"
#include "dropfiles/pcboard_layout.h"
#include "dropfiles/text_drop_files.h"
#include "platform/dos_errors.h"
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

// A text drop file as the BBS wrote it, cut into the lines its reader takes (SplitFileLines).
FileLines ReadTextDropFile(const std::string& path, int label, size_t max_lines, DropFileUi& ui) {
  CheckDropFile(path, label, ui);
  // One byte over the limit tells a file that would be cut from one that just fits.
  const std::string bytes = ReadFileBytes(Resolve(path), kTextFileLimit + 1, label);
  if (bytes.size() > kTextFileLimit) {
    throw platform::RuntimeError(platform::DosError::kFieldOverflow, label,
                                 "drop file longer than the door reads: " + path);
  }
  return SplitFileLines(bytes, max_lines);
}

// The line ends and the rest of the file written back, kept beside its lines.
void KeepLayout(SessionInfo& info, FileLines&& file) {
  info.LineEndsRead = std::move(file.ends);
  info.RestRead = std::move(file.rest);
}

// The line holding the minutes left, for the kinds written back as text: the one value the
// write-back changes, so a file that does not reach it was cut short.
size_t MinutesLeftLine(int kind) {
  switch (kind) {
    case kKindDoorSys:
      return 19;
    case kKindCallInfo:
      return 5;
    case kKindDorinfo:
      return 12;
    case kKindSfDoors:
      return 7;
    case kKindUserInfo:
      return 8;
    case kKindTriBbs:
      return 7;
    default:
      return 0;
  }
}

// A session the door must not play: a text drop file that does not reach its minutes-left
// line (empty or cut short: it would come back as a whole file with 0 minutes left), or one
// without a caller name (the player file would get a nameless player). Refused before
// anything is written, the drop file left as the BBS wrote it.
void RefuseDamagedDropFile(const SessionInfo& info, int label) {
  const size_t needed = MinutesLeftLine(info.DropFileKind);
  const size_t count = info.LinesRead.size();
  if (count < needed) {
    throw platform::RuntimeError(platform::DosError::kInputPastEnd, label,
                                 "drop file cut short (" + std::to_string(count) + " of " +
                                     std::to_string(needed) + " lines): " + info.DropFilePath);
  }
  if (Trim(info.CallerName).empty()) {
    throw platform::RuntimeError(platform::DosError::kIllegalFunctionCall, label,
                                 "drop file gives no caller name: " + info.DropFilePath);
  }
}

// The message for a drop-file name of no kind the door knows, such as XTRN.DAT (Synchronet
// names it with %f when its 31-line DOOR.SYS is chosen, and writes DOOR.SYS beside it): what
// the door reads, and --dropfile with a drop file found in the same folder, if there is one.
std::string NotADropFile(const std::string& path) {
  std::string text = Trim(path).empty() ? std::string("no drop file is named")
                                        : path + " is not a drop file of any kind the door reads";
  text +=
      " (the end of the name tells the kind: DOOR.SYS, DOOR32.SYS, DORINFOx.DEF, CALLINFO.BBS, "
      "SFDOORS.DAT, USERINFO.DAT, GTUSER.BBS, TRIBBS.SYS, PCBOARD.SYS or USERS.SYS); name the "
      "BBS's drop file with --dropfile PATH";
  const fs::path named = Resolve(path);
  const fs::path folder = named.has_parent_path() ? named.parent_path() : fs::path(".");
  std::vector<fs::path> found;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (ChooseDropFileKind(name) != kKindUnknown && IsFile(it->path())) found.push_back(it->path());
  }
  std::sort(found.begin(), found.end());
  if (!found.empty()) {
    text += ", for example --dropfile " + found.front().string() + ", found beside it";
  }
  return text;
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

EndProgram NoConnectSpeed(const std::string& path) {
  return EndProgram(platform::DosError::kIllegalFunctionCall, kLabelPcboardSys,
                    "PCBOARD.SYS gives no connect speed: " + path);
}

void ReadPcboardSysKind(SessionInfo& info, const DropFileContext& context) {
  info.DropFileKind = kKindPcboardSys;
  CheckDropFile(info.DropFilePath, kLabelPcboardSys, context.ui);
  const fs::path path = Resolve(info.DropFilePath);
  ParsePcboardSys(ReadFileBytes(path, pcbsys::kRecordSize, kLabelPcboardSys), kKindPcboardSys,
                  info);
  if (info.ConnectBaud.empty()) throw NoConnectSpeed(path.string());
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
    throw EndProgram(
        record.empty() ? platform::DosError::kFileNotFound : platform::DosError::kInputPastEnd,
        kLabelPcboardSys, "PCBOARD.SYS missing or short: " + pcboard_sys.string());
  }
  ParsePcboardSys(record, kKindUsersSys, info);
  if (info.ConnectBaud.empty()) throw NoConnectSpeed(pcboard_sys.string());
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
      info.ComPort = Int16Of(*port);
      if (std::optional<std::string> node = context.next_config_line())
        info.NodeNumber = Int16Of(*node);
    }
  }
  if (info.ComPort < 1) info.ComPort = 1;
  if (info.NodeNumber < 1) info.NodeNumber = 1;
  info.DropFileKind = kKindGtUser;
  ParseGtUser(ReadTextDropFile(info.DropFilePath, kLabelGtUser, kGtUserLines, context.ui).lines,
              context.now, info);
}

}  // namespace

void CheckDropFile(const std::string& path, int label, DropFileUi& ui) {
  if (IsFile(Resolve(path))) return;
  ui.ShowMissingDropFile();
  throw platform::RuntimeError(platform::DosError::kFileNotFound, label,
                               "drop file not found: " + path);
}

void ReadDropFile(SessionInfo& info, const DropFileContext& context) {
  const std::string& path = info.DropFilePath;
  DropFileUi& ui = context.ui;
  int label = 0;  // the reader's error-log line
  switch (ChooseDropFileKind(path)) {
    case kKindPcboardSys:
      ReadPcboardSysKind(info, context);
      RefuseDamagedDropFile(info, kLabelPcboardSys);
      return;
    case kKindUsersSys:
      ReadUsersSysKind(info, context);
      RefuseDamagedDropFile(info, kLabelUsersSys);
      return;
    case kKindDoorSys: {
      info.DropFileKind = kKindDoorSys;
      label = kLabelDoorSys;
      FileLines file = ReadTextDropFile(path, label, kDoorSysLines, ui);
      ParseDoorSys(file.lines, context.now, info);
      KeepLayout(info, std::move(file));
      break;
    }
    case kKindCallInfo: {
      info.DropFileKind = kKindCallInfo;
      label = kLabelCallInfo;
      FileLines file = ReadTextDropFile(path, label, kCallInfoLines, ui);
      ParseCallInfo(file.lines, info);
      KeepLayout(info, std::move(file));
      break;
    }
    case kKindDorinfo: {
      info.DropFileKind = kKindDorinfo;
      label = kLabelDorinfo;
      FileLines file = ReadTextDropFile(path, label, kDorinfoLines, ui);
      ParseDorinfo(file.lines, path, context.now, info);
      KeepLayout(info, std::move(file));
      break;
    }
    case kKindSfDoors: {
      info.DropFileKind = kKindSfDoors;
      label = kLabelSfDoors;
      FileLines file = ReadTextDropFile(path, label, kSfDoorsLines, ui);
      ParseSfDoors(file.lines, context.now, info);
      KeepLayout(info, std::move(file));
      break;
    }
    case kKindUserInfo: {
      // The DOOR.SYS of the same folder first; USERINFO.DAT then overwrites what it also has.
      info.DropFileKind = kKindDoorSys;
      const std::string door_sys = Beside(path, 12, "DOOR.SYS");
      ParseDoorSys(ReadTextDropFile(door_sys, kLabelDoorSys, kDoorSysLines, ui).lines, context.now,
                   info);
      info.DropFileKind = kKindUserInfo;
      label = kLabelUserInfo;
      FileLines file = ReadTextDropFile(path, label, kUserInfoLines, ui);
      ParseUserInfo(file.lines, info);
      KeepLayout(info, std::move(file));
      break;
    }
    case kKindGtUser:
      label = kLabelGtUser;
      ReadGtUserKind(info, context);
      break;
    case kKindTriBbs: {
      info.DropFileKind = kKindTriBbs;
      label = kLabelTriBbs;
      FileLines file = ReadTextDropFile(path, label, kTriBbsLines, ui);
      ParseTriBbs(file.lines, context.now, info);
      KeepLayout(info, std::move(file));
      break;
    }
    case kKindDoor32: {
      info.DropFileKind = kKindDoor32;
      label = kLabelDoor32;
      std::vector<std::string> lines = ReadTextDropFile(path, label, kDoor32Lines, ui).lines;
      for (std::string& line : lines) line = Trim(line);
      ParseDoor32(lines, context.now, info);
      break;
    }
    default:
      ui.ShowConfigurationError();
      throw EndProgram(platform::DosError::kBadFileName, kLabelDropFileName, NotADropFile(path));
  }
  info.ResolvedDropFilePath = Resolve(path).string();
  RefuseDamagedDropFile(info, label);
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
    if (e.code() != platform::DosError::kFileNotFound) throw;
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
