// Bad drop files and failed write-backs: each ends with the message the sysop is meant to see
// or a RuntimeError with a clear error number, never a crash or a half-written file.
#include "dropfiles/drop_file_io.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "dropfiles/drop_file_test_util.h"
#include "dropfiles/text_drop_files.h"
#include "platform/errors.h"

namespace dropfiles {
namespace {

// A DOOR.SYS of 52 lines with a caller name: what every BBS writes.
std::vector<std::string> TestDoorSys() {
  std::vector<std::string> lines(52, "1");
  lines[0] = "COM1:";
  lines[9] = "JOHN DOE";
  return lines;
}

class DropFileIoTest : public ::testing::Test {
 protected:
  // Reads `name` (upper-cased path) and returns the RuntimeError it throws, {0, 0} for none.
  std::pair<int, int> ReadError(const std::string& name) {
    SessionInfo info;
    info.DropFilePath = dir_.Upper(name);
    try {
      ReadDropFile(info, DropFileContext{ui_, At(10, 0), "", nullptr});
    } catch (const platform::RuntimeError& e) {
      return {e.code(), e.line()};
    }
    return {0, 0};
  }
  SessionInfo ReadOk(const std::string& name) {
    SessionInfo info;
    info.DropFilePath = dir_.Upper(name);
    ReadDropFile(info, DropFileContext{ui_, At(10, 0), "", nullptr});
    return info;
  }

  TempDir dir_;
  RecordingUi ui_;
};

struct KindCase {
  const char* name;
  int label;
};
const KindCase kTextKinds[] = {{"DOOR.SYS", 30},     {"CALLINFO.BBS", 20}, {"DORINFO1.DEF", 40},
                               {"SFDOORS.DAT", 120}, {"USERINFO.DAT", 75}, {"GTUSER.BBS", 45},
                               {"TRIBBS.SYS", 73}};

TEST_F(DropFileIoTest, MissingDropFileShowsTheScreenAndIsError53WithTheReadersLine) {
  const KindCase cases[] = {{"DOOR.SYS", 30},     {"CALLINFO.BBS", 20}, {"DORINFO1.DEF", 40},
                            {"SFDOORS.DAT", 120}, {"USERINFO.DAT", 30}, {"GTUSER.BBS", 45},
                            {"TRIBBS.SYS", 73},   {"PCBOARD.SYS", 50}};
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.name);
    ui_.shown.clear();
    EXPECT_EQ(ReadError(c.name), std::make_pair(53, c.label));
    EXPECT_EQ(ui_.shown, std::vector<std::string>{"missing"});
  }
  // USERINFO.DAT present but its DOOR.SYS missing: the DOOR.SYS step fails.
  WriteFile(dir_ / "USERINFO.DAT", "JOHN\r\n");
  EXPECT_EQ(ReadError("USERINFO.DAT"), std::make_pair(53, 30));
  // A folder of that name is no drop file.
  std::filesystem::create_directory(dir_ / "DOOR.SYS");
  EXPECT_EQ(ReadError("DOOR.SYS"), std::make_pair(53, 30));
}

TEST_F(DropFileIoTest, UnknownNameIsTheConfigurationError) {
  WriteFile(dir_ / "EXITINFO.BBS", "x\r\n");
  SessionInfo info;
  info.DropFilePath = dir_.Upper("EXITINFO.BBS");
  EXPECT_THROW(ReadDropFile(info, DropFileContext{ui_, At(10, 0), "", nullptr}), EndProgram);
  EXPECT_EQ(ui_.shown, std::vector<std::string>{"configuration"});
  EXPECT_EQ(std::string(kConfigurationErrorLines[0]),
            "Configuration error!  You must specify the path to one of the following:");
}

TEST_F(DropFileIoTest, EmptyTruncatedOrNamelessFilesAreRefusedAndLeftUntouched) {
  WriteFile(dir_ / "DOOR.SYS", "COM1:\r\n2400\r\n");
  for (const KindCase& c : kTextKinds) {
    if (std::string(c.name) == "GTUSER.BBS") continue;  // one line, nothing written back
    SCOPED_TRACE(c.name);
    for (const char* bytes : {"", "JOHN DOE\r\n12", "\r\n\r\n\r\n"}) {
      SCOPED_TRACE(bytes);
      WriteFile(dir_ / c.name, bytes);
      EXPECT_EQ(ReadError(c.name), std::make_pair(62, c.label));
      EXPECT_EQ(ReadFile(dir_ / c.name), bytes);
    }
    // Every line there, but no caller name.
    const std::string nameless = JoinLines(std::vector<std::string>(52, ""));
    WriteFile(dir_ / c.name, nameless);
    EXPECT_EQ(ReadError(c.name), std::make_pair(5, c.label));
    EXPECT_EQ(ReadFile(dir_ / c.name), nameless);
  }
  WriteFile(dir_ / "GTUSER.BBS", "");
  EXPECT_EQ(ReadError("GTUSER.BBS"), std::make_pair(5, 45));
}

TEST_F(DropFileIoTest, ALineLongerThanTheReaderKeepsIsRefusedAndLeftUntouched) {
  std::vector<std::string> lines = TestDoorSys();
  lines[49] = std::string((1 << 20) + 10, 'C');  // the comment line: more than the door reads
  const std::string original = JoinLines(lines);
  WriteFile(dir_ / "DOOR.SYS", original);
  EXPECT_EQ(ReadError("DOOR.SYS"), std::make_pair(50, 30));
  EXPECT_EQ(ReadFile(dir_ / "DOOR.SYS"), original);
  // Just within the limit it is read.
  lines[49].resize(1000);
  WriteFile(dir_ / "DOOR.SYS", JoinLines(lines));
  EXPECT_EQ(ReadError("DOOR.SYS"), std::make_pair(0, 0));
}

TEST_F(DropFileIoTest, BinaryGarbageNeverCrashes) {
  std::string garbage;
  for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 131 + 17) % 256);
  WriteFile(dir_ / "DOOR.SYS", garbage);
  for (const KindCase& c : kTextKinds) {
    SCOPED_TRACE(c.name);
    WriteFile(dir_ / c.name, garbage);
    std::pair<int, int> error = ReadError(c.name);
    // Either read (values of no sense) or refused with a reader's error; never anything else.
    EXPECT_TRUE(error.first == 0 || error.first == 5 || error.first == 6 || error.first == 62)
        << error.first;
  }
}

TEST_F(DropFileIoTest, NumbersOverflowingTheirFieldsAreError6) {
  const struct {
    const char* name;
    int line;  // the line holding the minutes left
    int label;
  } cases[] = {{"DOOR.SYS", 19, 30},
               {"CALLINFO.BBS", 5, 20},
               {"DORINFO1.DEF", 12, 40},
               {"SFDOORS.DAT", 7, 120},
               {"TRIBBS.SYS", 7, 73}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines(60, "1");
    lines[c.line - 1] = "99999";
    WriteFile(dir_ / c.name, JoinLines(lines));
    EXPECT_EQ(ReadError(c.name), std::make_pair(6, c.label));
  }
  WriteFile(dir_ / "GTUSER.BBS", "a J S X 2400 ANSI 12-04-93 60 40000 10:15\r\n");
  EXPECT_EQ(ReadError("GTUSER.BBS"), std::make_pair(6, 45));
}

TEST_F(DropFileIoTest, WriteProtectedDropFileIsError70AndStaysAsItWas) {
  const std::string original = JoinLines(TestDoorSys());
  WriteFile(dir_ / "door.sys", original);
  SessionInfo info = ReadOk("DOOR.SYS");
  std::filesystem::permissions(dir_ / "door.sys", std::filesystem::perms::owner_read);
  try {
    EXPECT_FALSE(WriteBackDropFile(info, WriteBackContext{ui_, At(10, 5), 0}));
    ADD_FAILURE() << "no error";
  } catch (const platform::RuntimeError& e) {
    EXPECT_EQ(e.code(), 70);
    EXPECT_EQ(e.line(), 203);
  }
  EXPECT_EQ(ReadFile(dir_ / "door.sys"), original);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()),
                          std::filesystem::directory_iterator()),
            1);  // no temporary file left behind
}

TEST_F(DropFileIoTest, AWriteThatFailsHalfwayLeavesTheOldFileWhole) {
  std::vector<std::string> lines(52, "LINE");
  const std::string original = JoinLines(lines);
  WriteFile(dir_ / "door.sys", original);
  SessionInfo info = ReadOk("DOOR.SYS");
  info.UserComment = std::string(5000, 'C');  // the new file is larger than the limit below
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A file-size limit makes the write fail after the first 1000 bytes, as a full disk would.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    try {
      EXPECT_FALSE(WriteBackDropFile(info, WriteBackContext{ui_, At(10, 5), 0}));
    } catch (const platform::RuntimeError& e) {
      _exit(e.code() == 57 && e.line() == 203 ? 42 : 1);
    }
    _exit(2);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 42);
  EXPECT_EQ(ReadFile(dir_ / "door.sys"), original);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(DropFileIoTest, WriteBackKeepsPermissionsAndFollowsALink) {
  std::filesystem::create_directory(dir_ / "node1");
  WriteFile(dir_ / "node1/door.sys", JoinLines(TestDoorSys()));
  std::filesystem::permissions(dir_ / "node1/door.sys", std::filesystem::perms(0640));
  std::filesystem::create_symlink(dir_ / "node1/door.sys", dir_ / "door.sys");
  SessionInfo info = ReadOk("DOOR.SYS");
  info.MinutesLeftNow = 9;
  EXPECT_FALSE(WriteBackDropFile(info, WriteBackContext{ui_, At(10, 5), 0}));
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "door.sys"));
  EXPECT_EQ(ReadFile(dir_ / "node1/door.sys"), FormatDoorSys(info));
  EXPECT_EQ(std::filesystem::status(dir_ / "node1/door.sys").permissions(),
            std::filesystem::perms(0640));
}

TEST_F(DropFileIoTest, KindsWithoutWriteBack) {
  SessionInfo none;  // kind 0: nothing was read
  EXPECT_FALSE(WriteBackDropFile(none, WriteBackContext{ui_, At(10, 5), 0}));
  EXPECT_EQ(ui_.shown, std::vector<std::string>{"write"});
  ui_.shown.clear();
  for (int kind : {5, 9}) {
    SessionInfo info;
    info.DropFileKind = kind;
    info.DropFilePath = dir_.Upper("GTUSER.BBS");
    EXPECT_FALSE(WriteBackDropFile(info, WriteBackContext{ui_, At(10, 5), 0}));
  }
  EXPECT_TRUE(ui_.shown.empty());
  EXPECT_FALSE(std::filesystem::exists(dir_ / "GTUSER.BBS"));
}

TEST_F(DropFileIoTest, BackslashesAndAnyCaseFindTheFile) {
  std::filesystem::create_directories(dir_ / "Node1");
  std::vector<std::string> lines = TestDoorSys();
  lines[0] = "COM3:";
  WriteFile(dir_ / "Node1/Door.Sys", JoinLines(lines));
  SessionInfo info;
  std::string path = dir_.Upper("NODE1\\DOOR.SYS");
  info.DropFilePath = path;
  ReadDropFile(info, DropFileContext{ui_, At(10, 0), "", nullptr});
  EXPECT_EQ(info.ComPort, 3);
  EXPECT_EQ(info.ResolvedDropFilePath, dir_ / "Node1/Door.Sys");
}

}  // namespace
}  // namespace dropfiles
