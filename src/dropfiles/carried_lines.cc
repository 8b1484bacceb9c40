// The write-back of the text drop files: what the BBS wrote comes back byte for byte, but for
// the lines the call changed.
#include <algorithm>

#include "dropfiles/drop_file_kind.h"
#include "dropfiles/text_drop_files.h"

namespace dropfiles {

std::vector<std::string> TextDropFileLines(const SessionInfo& info) {
  switch (info.DropFileKind) {
    case kKindDoorSys:
      return DoorSysLines(info);
    case kKindCallInfo:
      return CallInfoLines(info);
    case kKindDorinfo:
      return DorinfoLines(info);
    case kKindSfDoors:
      return SfDoorsLines(info);
    case kKindUserInfo:
      return UserInfoLines(info);
    case kKindTriBbs:
      return TriBbsLines(info);
    default:
      return {};
  }
}

void MarkLinesAtStart(SessionInfo& info) { info.LinesAtStart = TextDropFileLines(info); }

std::string WriteBackText(const SessionInfo& info, const std::vector<std::string>& lines,
                          std::initializer_list<size_t> rewritten) {
  // A session no reader filled (nothing to carry) is written whole in the format's form; one
  // read from a file goes back with as many lines as the file had, none for an empty file.
  const bool from_file = !info.LinesAtStart.empty();
  const size_t count = from_file ? info.LinesRead.size() : lines.size();
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    const size_t n = i + 1;
    const bool has_form = i < lines.size();
    bool changed = !from_file;
    if (from_file && has_form) {
      changed = std::find(rewritten.begin(), rewritten.end(), n) != rewritten.end() ||
                i >= info.LinesAtStart.size() || lines[i] != info.LinesAtStart[i];
    }
    out += changed && has_form ? lines[i] : info.LinesRead[i];
    out += i < info.LineEndsRead.size() ? info.LineEndsRead[i] : std::string("\r\n");
  }
  out += info.RestRead;
  return out;
}

}  // namespace dropfiles
