// The sample drop files in samples/dropfiles, one of every kind, as a sysop copies them into a
// node folder to try the door by hand: each is read by the door as the caller it describes
// (John Q Public, level 10, 45 minutes left, not the sysop, not a local call), and what goes
// back differs from the sample only where the write-back writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dropfiles/drop_file_io.h"
#include "dropfiles/drop_file_test_util.h"
#include "dropfiles/pcboard_layout.h"
#include "dropfiles/session_setup.h"

namespace dropfiles {
namespace {

namespace fs = std::filesystem;

const fs::path kSamples = fs::path(KLUNE_SOURCE_DIR) / "samples" / "dropfiles";

// Every sample file copied into a fresh node folder; PCBOARD.DAT's line 29 then names the
// users file there, as a sysop sets it.
void CopySamples(const TempDir& dir) {
  for (const auto& entry : fs::directory_iterator(kSamples))
    fs::copy_file(entry.path(), dir.path() / entry.path().filename());
  std::vector<std::string> dat = SplitLinesUnpadded(ReadFile(dir / "PCBOARD.DAT"), 1000, false);
  ASSERT_GE(dat.size(), 119u);
  dat[28] = dir / "USERS";
  WriteFile(dir / "PCBOARD.DAT", JoinLines(dat));
}

TEST(SamplesTest, EverySampleIsReadAsItsCallerAndGoesBackAsItWas) {
  const struct {
    const char* name;
    int kind;
    const char* caller;
    size_t minutes_line;  // the text line holding the minutes left; 0 for none written
    const char* minutes_form;
  } samples[] = {
      {"DOOR.SYS", 3, "JOHN Q PUBLIC", 19, "40"},    {"CALLINFO.BBS", 4, "JOHN Q PUBLIC", 5, "40"},
      {"DORINFO1.DEF", 6, "JOHN PUBLIC", 12, " 40"}, {"SFDOORS.DAT", 7, "JOHN Q PUBLIC", 7, "40"},
      {"USERINFO.DAT", 8, "JOHN Q PUBLIC", 8, "40"}, {"GTUSER.BBS", 9, "JOHN PUBLIC", 0, ""},
      {"TRIBBS.SYS", 10, "JOHN Q PUBLIC", 7, "40"},  {"DOOR32.SYS", 11, "John Q Public", 0, ""},
      {"PCBOARD.SYS", 1, "JOHN Q PUBLIC", 0, ""},    {"USERS.SYS", 2, "JOHN Q PUBLIC", 0, ""},
  };
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(kSamples)) {
    (void)entry;
    ++files;
  }
  // The ten drop files, and PCBOARD.DAT and the users file the PCBoard kinds read with them.
  EXPECT_EQ(files, std::size(samples) + 2);
  for (const auto& sample : samples) {
    SCOPED_TRACE(sample.name);
    TempDir dir;
    CopySamples(dir);
    RecordingUi ui;
    SessionInfo info;
    info.DropFilePath = dir.Upper(sample.name);
    ReadDropFile(info, DropFileContext{ui, At(12, 0), "", {}});
    FinishSessionInfo(info);
    EXPECT_EQ(info.DropFileKind, sample.kind);
    EXPECT_EQ(info.CallerName, sample.caller);
    EXPECT_EQ(info.SecurityLevel, 10);
    EXPECT_EQ(info.TimeLeftMinutes, 45);
    EXPECT_EQ(info.SysopCaller, 0);
    EXPECT_EQ(info.LocalMode, 0);
    EXPECT_EQ(info.NodeNumber, 1);
    EXPECT_TRUE(ui.shown.empty());

    const std::string before = ReadFile(dir / sample.name);
    info.MinutesLeftNow = 40;
    info.MinutesUsed = 5;
    EXPECT_FALSE(WriteBackDropFile(info, WriteBackContext{ui, At(12, 5), 0}));
    const std::string after = ReadFile(dir / sample.name);
    if (sample.minutes_line > 0) {
      // Text kinds: the minutes left (CALLINFO.BBS also its minutes used), nothing else.
      std::vector<std::string> expected = SplitLinesUnpadded(before, 100, false);
      expected[sample.minutes_line - 1] = sample.minutes_form;
      if (sample.kind == 4) expected[8] = "5";
      EXPECT_EQ(after, JoinLines(expected));
    } else if (sample.kind == 1 || sample.kind == 2) {
      const std::string pcboard_sys = ReadFile(dir / "PCBOARD.SYS");
      ASSERT_EQ(pcboard_sys.size(), pcbsys::kRecordSize);
      EXPECT_EQ(DecodeInt16(pcboard_sys, pcbsys::kMinutesLeft), 40);
      EXPECT_EQ(after.size(), before.size());
    } else {
      EXPECT_EQ(after, before);  // never written back
    }
  }
}

}  // namespace
}  // namespace dropfiles
