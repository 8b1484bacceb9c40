#include "dropfiles/drop_file_io.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "dropfiles/conversions.h"
#include "dropfiles/drop_file_kind.h"
#include "dropfiles/drop_file_steps.h"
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
std::string Beside(const std::string& path, size_t count, std::string_view name) {
  return path.substr(0, path.size() >= count ? path.size() - count : 0) + std::string(name);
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

// A session the door must not play: a text drop file that does not reach its minutes-left
// line (empty or cut short: it would come back as a whole file with 0 minutes left), or one
// without a caller name (the player file would get a nameless player). Refused before
// anything is written, the drop file left as the BBS wrote it.
void RefuseDamagedDropFile(const SessionInfo& info, const DropFileKindRow& row) {
  const int label = row.read_label;
  const size_t needed = row.minutes_left_line;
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

// Reads a text kind's file at `path` into `info`, after the file of its folder it is read
// after; its lines' ends and what follows them are kept for the write-back.
void ReadTextKind(const DropFileKindRow& row, const std::string& path,
                  const DropFileContext& context, SessionInfo& info) {
  if (row.read_first != kKindNone) {
    const DropFileKindRow& first = DropFileKindOf(row.read_first);
    ReadTextKind(first, Beside(path, row.name.size(), first.name), context, info);
  }
  info.DropFileKind = row.kind;
  FileLines file = ReadTextDropFile(path, row.read_label, row.lines, context.ui);
  if (row.trim_lines) {
    for (std::string& line : file.lines) line = Trim(line);
  }
  ParseTextDropFile(row, file.lines, ParseInput{path, context.now}, info);
  if (row.WrittenBackAsText()) KeepLayout(info, std::move(file));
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

}  // namespace

void ReadPcboardSysFiles(SessionInfo& info, const DropFileContext& context) {
  info.DropFileKind = kKindPcboardSys;
  CheckDropFile(info.DropFilePath, kLabelPcboardSys, context.ui);
  const fs::path path = Resolve(info.DropFilePath);
  ParsePcboardSys(ReadFileBytes(path, pcbsys::kRecordSize, kLabelPcboardSys), kKindPcboardSys,
                  info);
  if (info.ConnectBaud.empty()) throw NoConnectSpeed(path.string());
  ReadPcboardDatStep(info, context);
  ReadUsersFileStep(info, kKindPcboardSys);
}

void ReadUsersSysFiles(SessionInfo& info, const DropFileContext& context) {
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
}

void ReadGtUserFiles(SessionInfo& info, const DropFileContext& context) {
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
  ReadTextKind(DropFileKindOf(kKindGtUser), info.DropFilePath, context, info);
}

void CheckDropFile(const std::string& path, int label, DropFileUi& ui) {
  if (IsFile(Resolve(path))) return;
  ui.ShowMissingDropFile();
  throw platform::RuntimeError(platform::DosError::kFileNotFound, label,
                               "drop file not found: " + path);
}

void ReadDropFile(SessionInfo& info, const DropFileContext& context) {
  const std::string& path = info.DropFilePath;
  const DropFileKindRow* row = FindDropFileKind(ChooseDropFileKind(path));
  if (row == nullptr) {
    context.ui.ShowConfigurationError();
    throw EndProgram(platform::DosError::kBadFileName, kLabelDropFileName, NotADropFile(path));
  }
  if (row->read_files != nullptr) {
    row->read_files(info, context);
  } else {
    ReadTextKind(*row, path, context, info);
  }
  info.ResolvedDropFilePath = Resolve(path).string();
  RefuseDamagedDropFile(info, *row);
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

std::optional<platform::RuntimeError> WritePcboardSysFiles(const SessionInfo& info,
                                                           const WriteBackContext&) {
  std::optional<platform::RuntimeError> users_file = UpdatePcbUserRecord(info);
  WriteRecord(DropFileTarget(info), 1, FormatPcboardSys(info), kLabelWritePcboardSys);
  return users_file;
}

std::optional<platform::RuntimeError> WriteUsersSysFiles(const SessionInfo& info,
                                                         const WriteBackContext& context) {
  std::optional<platform::RuntimeError> users_file = UpdatePcbUserRecord(info);
  WriteRecord(Resolve(Beside(info.DropFilePath, 9, "PCBOARD.SYS")), 1, FormatPcboardSys(info),
              kLabelWritePcboardSys);
  WriteRecord(DropFileTarget(info), 1, FormatUsersSys(info, context.sysop_time_adjust, context.now),
              kLabelWriteUsersSys);
  return users_file;
}

std::optional<platform::RuntimeError> WriteBackDropFile(const SessionInfo& info,
                                                        const WriteBackContext& context) {
  if (info.DropFileKind == kKindWithoutFile) return std::nullopt;
  const DropFileKindRow* row = FindDropFileKind(info.DropFileKind);
  if (row == nullptr) {
    context.ui.ShowWriteError();
    return std::nullopt;
  }
  if (!row->WrittenBack()) return std::nullopt;  // the BBS reads nothing back from it
  if (row->write_files != nullptr) return row->write_files(info, context);
  ReplaceFile(DropFileTarget(info), FormatTextDropFile(*row, info), row->write_label);
  return std::nullopt;
}

}  // namespace dropfiles
