#include "dropfiles/drop_file_kind.h"

#include <string>

#include "dropfiles/conversions.h"

namespace dropfiles {

namespace {
bool EndsWith(std::string_view text, std::string_view name) {
  return text.size() >= name.size() && text.substr(text.size() - name.size()) == name;
}
}  // namespace

DropFileKindNumber ChooseDropFileKind(std::string_view drop_file_path) {
  const std::string path = UpperCase(drop_file_path);
  if (EndsWith(path, "PCBOARD.SYS")) return kKindPcboardSys;
  if (EndsWith(path, "USERS.SYS")) return kKindUsersSys;
  if (EndsWith(path, "DOOR.SYS")) return kKindDoorSys;
  if (EndsWith(path, "CALLINFO.BBS")) return kKindCallInfo;
  if (Right(path, 12).find("DORINFO") != std::string::npos) return kKindDorinfo;
  if (EndsWith(path, "SFDOORS.DAT")) return kKindSfDoors;
  if (EndsWith(path, "USERINFO.DAT")) return kKindUserInfo;
  if (EndsWith(path, "GTUSER.BBS")) return kKindGtUser;
  if (EndsWith(path, "TRIBBS.SYS")) return kKindTriBbs;
  if (EndsWith(path, "DOOR32.SYS")) return kKindDoor32;
  return kKindUnknown;
}

}  // namespace dropfiles
