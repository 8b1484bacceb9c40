// Bad drop files and failed write-backs: each ends with the message the sysop is meant to see
// or a RuntimeError with a clear error number, never a crash or a half-written file.
#include "dropfiles/drop_file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>

#include "dropfiles/drop_file_test_util.h"
#include "dropfiles/text_drop_files.h"
#include "platform/errors.h"
#include "platform/file_lock.h"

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

// Synchronet's %f names XTRN.DAT with its 31-line DOOR.SYS: no drop file, which the error
// says, with --dropfile and the DOOR.SYS beside it; error 64 on line 11 as for any unknown name.
TEST_F(DropFileIoTest, NotADropFileSaysSoAndNamesTheOneBesideIt) {
  std::filesystem::create_directories(dir_ / "node1");
  WriteFile(dir_ / "node1/XTRN.DAT", "KLUNE\r\n/sbbs/xtrn/klune/\r\n");
  SessionInfo info;
  info.DropFilePath = dir_.Upper("node1/XTRN.DAT");
  auto detail = [&]() -> std::string {
    try {
      ReadDropFile(info, DropFileContext{ui_, At(10, 0), "", nullptr});
    } catch (const EndProgram& e) {
      EXPECT_EQ(e.code(), 64);
      EXPECT_EQ(e.line(), 11);
      return e.what();
    }
    ADD_FAILURE() << "no error";
    return "";
  };
  const std::string alone = detail();
  EXPECT_NE(alone.find(info.DropFilePath + " is not a drop file of any kind the door reads"),
            std::string::npos)
      << alone;
  EXPECT_NE(alone.find("DOOR.SYS, DOOR32.SYS"), std::string::npos) << alone;
  EXPECT_NE(alone.find("name the BBS's drop file with --dropfile PATH"), std::string::npos)
      << alone;
  EXPECT_EQ(alone.find("found beside it"), std::string::npos) << alone;
  WriteFile(dir_ / "node1/door.sys", JoinLines(TestDoorSys()));
  const std::string beside = detail();
  EXPECT_NE(beside.find("--dropfile " + (dir_ / "node1/door.sys") + ", found beside it"),
            std::string::npos)
      << beside;
  EXPECT_EQ(ui_.shown, std::vector<std::string>(2, "configuration"));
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

// A minutes-left line beyond its field is limited to the field's largest value: the caller
// plays, the door does not end.
TEST_F(DropFileIoTest, MinutesLeftBeyondTheirFieldAreLimited) {
  const struct {
    const char* name;
    int line;  // the line holding the minutes left
  } cases[] = {{"DOOR.SYS", 19},
               {"CALLINFO.BBS", 5},
               {"DORINFO1.DEF", 12},
               {"SFDOORS.DAT", 7},
               {"TRIBBS.SYS", 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines(60, "1");
    lines[c.line - 1] = "99999";
    WriteFile(dir_ / c.name, JoinLines(lines));
    EXPECT_EQ(ReadError(c.name), std::make_pair(0, 0));
    EXPECT_EQ(ReadOk(c.name).TimeLeftMinutes, 32767);
  }
  WriteFile(dir_ / "GTUSER.BBS", "a J S X 2400 ANSI 12-04-93 99999 40000 09:15\r\n");
  EXPECT_EQ(ReadError("GTUSER.BBS"), std::make_pair(0, 0));
  EXPECT_EQ(ReadOk("GTUSER.BBS").TimeLeftMinutes, 32767 - 45);
}

// Every numeric line of every drop-file kind at its field's limits and beyond: the file is
// read (the value limited where the door uses it), and where the line goes back to the BBS it
// goes back as it was read; every other line as the same file without the change writes it.
TEST_F(DropFileIoTest, EveryNumericLineAtAndBeyondItsLimits) {
  const std::vector<std::string> values = {"32767", "32768",       "65535", "2147483648",
                                           "-1",    "-2147483649", "",      "text"};
  auto numbered = [](std::vector<std::string> lines,
                     std::initializer_list<std::pair<size_t, std::string>> set) {
    for (const auto& [n, text] : set) lines[n - 1] = text;
    return lines;
  };
  struct Kind {
    const char* name;
    std::vector<std::string> lines;
    std::vector<size_t> carried;  // numeric lines written back as read
    std::vector<size_t> used;     // numeric lines read and not written back as read
  };
  const std::vector<std::string> door_sys = TestDoorSys();
  const Kind kinds[] = {
      {"DOOR.SYS",
       door_sys,
       {3, 4, 15, 16, 21, 26, 28, 29, 30, 31, 41, 42, 46, 47, 48, 49, 51, 52},
       {19}},
      {"CALLINFO.BBS",
       numbered(std::vector<std::string>(36, "1"), {{1, "JOHN DOE"}, {29, "COM1"}}),
       {4, 8, 13, 14, 15, 16, 22, 23, 25, 26, 35},
       {5, 9}},
      {"DORINFO1.DEF",
       numbered(std::vector<std::string>(13, "1"), {{4, "COM1"}, {7, "JOHN"}, {8, "DOE"}}),
       {11},
       {12}},
      {"SFDOORS.DAT",
       numbered(std::vector<std::string>(33, "1"), {{2, "JOHN DOE"}}),
       {1, 6, 8, 11, 12, 13, 14, 15, 16, 24, 25, 26, 27, 28, 29, 30},
       {7}},
      {"TRIBBS.SYS",
       numbered(std::vector<std::string>(18, "1"), {{2, "JOHN DOE"}}),
       {1, 4, 11, 12},
       {7}},
      {"USERINFO.DAT",
       numbered(std::vector<std::string>(19, "1"), {{1, "JOHN DOE"}}),
       {10, 11, 13, 17, 18},
       {8}},
      {"DOOR32.SYS",
       {"2", "5", "38400", "BBS", "12", "JOHN DOE", "JD", "60", "45", "1", "1"},
       {},
       {1, 2, 5, 8, 9, 11}},
  };
  for (const Kind& kind : kinds) {
    const std::string name = kind.name;
    const bool written_back = name != "DOOR32.SYS";
    // The write-back of the file as it is: what every line but the one changed must match.
    auto write_back = [&](const std::vector<std::string>& lines) {
      WriteFile(dir_ / name, JoinLines(lines));
      if (name == "USERINFO.DAT") WriteFile(dir_ / "DOOR.SYS", JoinLines(door_sys));
      SessionInfo info = ReadOk(name);
      info.MinutesLeftNow = 44;
      info.MinutesUsed = 3;
      EXPECT_FALSE(WriteBackDropFile(info, WriteBackContext{ui_, At(10, 5), 0}));
      return SplitLinesUnpadded(ReadFile(dir_ / name), 100, false);
    };
    const std::vector<std::string> baseline =
        written_back ? write_back(kind.lines) : std::vector<std::string>();
    std::vector<size_t> all = kind.carried;
    all.insert(all.end(), kind.used.begin(), kind.used.end());
    for (size_t n : all) {
      for (const std::string& value : values) {
        SCOPED_TRACE(name + " line " + std::to_string(n) + " = \"" + value + "\"");
        std::vector<std::string> lines = kind.lines;
        lines[n - 1] = value;
        WriteFile(dir_ / name, JoinLines(lines));
        if (name == "USERINFO.DAT") WriteFile(dir_ / "DOOR.SYS", JoinLines(door_sys));
        ASSERT_EQ(ReadError(name), std::make_pair(0, 0));
        if (!written_back) continue;
        std::vector<std::string> expected = baseline;
        const bool carried =
            std::find(kind.carried.begin(), kind.carried.end(), n) != kind.carried.end();
        // Byte for byte, also where the format writes a number otherwise (DORINFO1.DEF
        // line 11 with a leading blank) or an empty line differently (CALLINFO.BBS line 35,
        // the node number).
        if (carried) expected[n - 1] = value;
        EXPECT_EQ(write_back(lines), expected);
      }
    }
  }
  // The same for DOOR.SYS when USERINFO.DAT is the file named: read, never an error.
  for (size_t n : {3, 4, 15, 16, 19, 21, 26, 28, 29, 30, 31, 41, 42, 46, 47, 48, 49, 51, 52}) {
    for (const std::string& value : values) {
      SCOPED_TRACE("DOOR.SYS beside USERINFO.DAT line " + std::to_string(n) + " = " + value);
      std::vector<std::string> lines = door_sys;
      lines[n - 1] = value;
      WriteFile(dir_ / "DOOR.SYS", JoinLines(lines));
      EXPECT_EQ(ReadError("USERINFO.DAT"), std::make_pair(0, 0));
    }
  }
  // GTUSER.BBS: its two minute fields, and the port and node lines of the configuration.
  for (const std::string& value : values) {
    SCOPED_TRACE("GTUSER.BBS = " + value);
    const std::string field = value.empty() ? "0" : value;  // a field cannot be empty
    WriteFile(dir_ / "GTUSER.BBS",
              "a J S X 2400 ANSI 12-04-93 " + field + " " + field + " 09:15\r\n");
    std::vector<std::string> config = {value, value};
    size_t next = 0;
    SessionInfo info;
    info.DropFilePath = dir_.Upper("GTUSER.BBS");
    EXPECT_NO_THROW(
        ReadDropFile(info, DropFileContext{ui_, At(10, 0), "", [&]() -> std::optional<std::string> {
                                             if (next < config.size()) return config[next++];
                                             return std::nullopt;
                                           }}));
    EXPECT_GE(info.ComPort, 1);
    EXPECT_GE(info.NodeNumber, 1);
  }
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

// A write-back killed between making its scratch file and renaming it leaves the scratch file;
// the next write-back of that drop file removes it, and nothing else: not a scratch file a
// live writer holds locked, not one made a moment ago, not a sysop's file or a link.
TEST_F(DropFileIoTest, ScratchFilesOfAKilledWriteBackAreRemovedByTheNext) {
  WriteFile(dir_ / "door.sys", JoinLines(TestDoorSys()));
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5);
  const struct {
    const char* name;
    bool old, locked, link, removed;
  } files[] = {
      {".door.sys.k1LL3d", true, false, false, true},    // left by a killed writer
      {".door.sys.L1veW5", true, true, false, false},    // a writer at work holds it
      {".door.sys.n3wF1l", false, false, false, false},  // just made, not locked yet
      {".door.sys.notes", true, false, false, false},    // not a scratch name
      {".door.sys.l1nkXX", true, false, true, false},    // a link: never followed or removed
      {".other.sys.k1LL3d", true, false, false, false},  // another file's
  };
  WriteFile(dir_ / "target", "T");
  std::vector<int> held;
  for (const auto& f : files) {
    const auto path = dir_ / f.name;
    if (f.link) {
      std::filesystem::create_symlink(dir_ / "target", path);
      continue;
    }
    WriteFile(path, "half a drop file");
    if (f.old) std::filesystem::last_write_time(path, old);
    if (f.locked) {
      held.push_back(::open(path.c_str(), O_RDWR | O_CLOEXEC));
      ASSERT_TRUE(platform::SetFileLock(held.back(), F_WRLCK, 0, 0));
    }
  }
  SessionInfo info = ReadOk("DOOR.SYS");
  info.MinutesLeftNow = 9;
  EXPECT_FALSE(WriteBackDropFile(info, WriteBackContext{ui_, At(10, 5), 0}));
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(std::filesystem::symlink_status(dir_ / f.name).type() !=
                  std::filesystem::file_type::not_found,
              !f.removed);
  }
  EXPECT_EQ(ReadFile(dir_ / "target"), "T");
  EXPECT_EQ(ReadFile(dir_ / "door.sys"), FormatDoorSys(info));
  for (int fd : held) ::close(fd);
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
