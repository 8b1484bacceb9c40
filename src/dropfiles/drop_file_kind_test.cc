// The table of drop-file kinds: each row is chosen by its own name, a text row agrees with its
// format (as many lines, the minutes left and used where the row says), the kinds never
// written back write nothing, and what every session completes after reading is read, not
// changed by the call.
#include "dropfiles/drop_file_kind.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "dropfiles/drop_file_io.h"
#include "dropfiles/drop_file_test_util.h"
#include "dropfiles/session_setup.h"
#include "dropfiles/text_drop_files.h"

namespace dropfiles {
namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A file name of the row's kind, as a BBS names it.
std::string FileNameOf(const DropFileKindRow& row) {
  return row.name_in_last_12 ? std::string(row.name) + "1.DEF" : std::string(row.name);
}

TEST(DropFileKindTable, EveryRowIsChosenByItsOwnNameInAnyCase) {
  std::set<int> numbers;
  std::set<std::string> names;
  ASSERT_EQ(DropFileKinds().size(), 10u);
  for (const DropFileKindRow& row : DropFileKinds()) {
    SCOPED_TRACE(FileNameOf(row));
    EXPECT_TRUE(numbers.insert(row.kind).second) << "kind number used twice";
    EXPECT_TRUE(names.insert(std::string(row.name)).second) << "name used twice";
    EXPECT_GT(row.kind, kKindNone);
    EXPECT_NE(row.kind, kKindWithoutFile);
    EXPECT_EQ(FindDropFileKind(row.kind), &row);
    EXPECT_EQ(&DropFileKindOf(row.kind), &row);
    EXPECT_NE(row.read_label, 0);
    for (const std::string folder : {"C:\\BBS\\NODE1\\", "/bbs/node1/", ""}) {
      EXPECT_EQ(ChooseDropFileKind(folder + FileNameOf(row)), row.kind);
      EXPECT_EQ(ChooseDropFileKind(folder + Lower(FileNameOf(row))), row.kind);
    }
  }
  for (int kind : std::initializer_list<int>{kKindNone, kKindWithoutFile, kKindUnknown, 12}) {
    EXPECT_EQ(FindDropFileKind(kind), nullptr) << kind;
  }
}

TEST(DropFileKindTable, TextRowsAgreeWithTheirFormats) {
  for (const DropFileKindRow& row : DropFileKinds()) {
    SCOPED_TRACE(FileNameOf(row));
    if (row.read_files == nullptr || row.kind == kKindGtUser) {
      // Read as one text file by the table's columns.
      EXPECT_NE(row.parse, nullptr);
      EXPECT_GT(row.lines, 0u);
    }
    if (!row.WrittenBack()) {
      EXPECT_EQ(row.format, nullptr);
      EXPECT_EQ(row.write_files, nullptr);
      EXPECT_EQ(row.minutes_left_line, 0u);
      continue;
    }
    if (row.format == nullptr) {  // a PCBoard record: its own steps both ways
      EXPECT_NE(row.read_files, nullptr);
      EXPECT_NE(row.write_files, nullptr);
      continue;
    }
    SessionInfo info;
    info.DropFileKind = row.kind;
    info.MinutesLeftNow = 4321;
    info.MinutesUsed = 8765;
    const std::vector<std::string> lines = row.format(info);
    EXPECT_EQ(lines, TextDropFileLines(info));
    ASSERT_EQ(lines.size(), row.lines);
    ASSERT_GE(row.minutes_left_line, 1u);
    ASSERT_LE(row.minutes_left_line, row.lines);
    for (size_t n = 1; n <= lines.size(); ++n) {
      const std::string value = Trim(lines[n - 1]);
      EXPECT_EQ(value == "4321", n == row.minutes_left_line) << "line " << n;
      EXPECT_EQ(value == "8765", n == row.minutes_used_line) << "line " << n;
    }
  }
}

TEST(DropFileKindTable, KindsNeverWrittenBackWriteNothingAndSayNothing) {
  int read_only = 0;
  for (const DropFileKindRow& row : DropFileKinds()) {
    if (row.WrittenBack()) continue;
    ++read_only;
    SCOPED_TRACE(FileNameOf(row));
    TempDir dir;
    RecordingUi ui;
    SessionInfo info;
    info.DropFileKind = row.kind;
    info.DropFilePath = dir.Upper(FileNameOf(row));
    EXPECT_FALSE(WriteBackDropFile(info, WriteBackContext{ui, At(10, 5), 0}));
    EXPECT_TRUE(ui.shown.empty());
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  }
  EXPECT_EQ(read_only, 2);  // GTUSER.BBS and DOOR32.SYS
}

// SFDOORS.DAT with an empty first-name line: the session's first name is the first word of
// the caller's name, yet the line goes back empty, as the BBS wrote it.
TEST(DropFileKindTable, AFirstNameTheSessionCompletesIsReadNotChanged) {
  std::vector<std::string> lines = {
      "17",   "JOHN DOE", "PWD",  "",         "2400",       "1",     "75",   "888", "LINE9",
      "TRUE", "50",       "6",    "7",        "90",         "34200", "1600", "L17", "L18",
      "L19",  "L20",      "TRUE", "L22",      "L23",        "5",     "2525", "26",  "2700",
      "280",  "2900",     "3000", "555-1212", "DALLAS, TX", "L33"};
  TempDir dir;
  RecordingUi ui;
  dir.Write("sfdoors.dat", JoinLines(lines));
  SessionInfo info;
  info.DropFilePath = dir.Upper("SFDOORS.DAT");
  ReadDropFile(info, DropFileContext{ui, At(10, 20), "", nullptr});
  FinishSessionInfo(info);
  EXPECT_EQ(info.FirstName, "JOHN");
  SimulateSession(info, 12, 0, info.SecurityLevel, At(10, 32));
  EXPECT_FALSE(WriteBackDropFile(info, WriteBackContext{ui, At(10, 32), 0}));
  lines[6] = "63";
  EXPECT_EQ(ReadFile(dir / "sfdoors.dat"), JoinLines(lines));

  // The same through the parser alone, with and without the set-up after it.
  for (const bool finished : {false, true}) {
    SessionInfo parsed;
    ParseSfDoors(lines, At(10, 20), parsed);
    if (finished) FinishSessionInfo(parsed);
    EXPECT_EQ(parsed.FirstName, "JOHN");
    parsed.MinutesLeftNow = 63;
    EXPECT_EQ(FormatSfDoors(parsed), JoinLines(lines));
  }
}

}  // namespace
}  // namespace dropfiles
