// The text drop files as every kind reads and writes them back: what the BBS wrote comes back
// byte for byte, but for the lines the call changed.
#include <algorithm>
#include <initializer_list>

#include "dropfiles/drop_file_kind.h"
#include "dropfiles/text_drop_files.h"

namespace dropfiles {

namespace {

// The file as it goes back: `lines` is the format's table, `rewritten` the lines the
// write-back is made for, always written anew (0 stands for no line).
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

}  // namespace

std::vector<std::string> TextDropFileLines(const SessionInfo& info) {
  const DropFileKindRow* row = FindDropFileKind(info.DropFileKind);
  if (row == nullptr || !row->WrittenBackAsText()) return {};
  return row->format(info);
}

void MarkLinesAtStart(SessionInfo& info) { info.LinesAtStart = TextDropFileLines(info); }

void ParseTextDropFile(const DropFileKindRow& row, const std::vector<std::string>& lines,
                       const ParseInput& input, SessionInfo& info) {
  const bool carried = row.WrittenBackAsText();
  if (carried) {
    info.LinesRead = lines;
    info.LineEndsRead.clear();
    info.RestRead.clear();
  }
  info.DropFileKind = row.kind;
  row.parse(lines, input, info);
  if (carried) MarkLinesAtStart(info);
}

std::string FormatTextDropFile(const DropFileKindRow& row, const SessionInfo& info) {
  return WriteBackText(info, row.format(info), {row.minutes_left_line, row.minutes_used_line});
}

}  // namespace dropfiles
