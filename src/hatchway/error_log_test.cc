/*
 * Checks the byte layout of the two HATCHW.ERR lines and the error descriptions, then runs
 * HandleError and AppendLogLine for real inside a fresh temporary directory per test. The file
 * tests cover symbolic links, the creation mode under several umasks, two Unix users of one group
 * sharing the log, and the standard-error fallback when the log cannot be written. HandleError is
 * run through TestDoor, whose screen, line and clock record what the door did.
 */
#include "hatchway/error_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "testing/files.h"
#include "testing/test_door.h"
#include "testing/test_users.h"

namespace hatchway {
namespace {

using testing_support::ReadFile;

platform::LocalTime At(int y, int mo, int d, int h, int mi, int s) {
  return platform::LocalTime{
      .year = y, .month = mo, .day = d, .hour = h, .minute = mi, .second = s};
}

TEST(ErrorLog, LineFormsByteForByte) {
  const platform::LocalTime when = At(1994, 4, 5, 13, 45, 10);
  // PrintForm puts a blank before a positive number and one after, so "ERROR #" + " 53 " gives two
  // blanks before 53 and "in Line" + " 120 " gives one.
  EXPECT_EQ(FormatErrorLine(53, 120, when),
            "Hatchway: ERROR #  53  in Line 120  ON 04-05-1994 AT 13:45:10");
  // The pending form has a blank of its own after "AT LINE", so PrintForm's leading blank makes
  // two there.
  EXPECT_EQ(FormatPendingErrorLine(53, 120, when),
            "Hatchway: ERROR #  53  AT LINE  120  ON 04-05-1994 AT 13:45:10");
  EXPECT_EQ(FormatErrorLine(6, 0, At(2026, 12, 31, 0, 0, 5)),
            "Hatchway: ERROR #  6  in Line 0  ON 12-31-2026 AT 00:00:05");
  // A negative value takes "-" in place of the leading blank: -7 gives "-7 ".
  EXPECT_EQ(PrintForm(-7), "-7 ");
}

TEST(ErrorLog, Descriptions) {
  EXPECT_EQ(ErrorDescription(53), "File not found");
  EXPECT_EQ(ErrorDescription(61), "Disk Full");
  EXPECT_EQ(ErrorDescription(75), "Path/File access error");
  EXPECT_EQ(ErrorDescription(12), "Undefined error");
  EXPECT_EQ(ErrorDescription(-1), "Undefined error");
}

// Runs in a fresh temporary directory, the door's current directory, and returns to the
// previous one afterwards.
class InTempDir : public ::testing::Test {
 protected:
  // The directory name holds the pid and the test name, so parallel test processes and tests never
  // share a log. Changing into it puts the relative HATCHW.ERR there.
  void SetUp() override {
    old_ = std::filesystem::current_path();
    dir_ = std::filesystem::temp_directory_path() /
           ("hatchway_err_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
  }
  // Leaves the directory before removing it.
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path old_, dir_;
};

using HandleErrorTest = InTempDir;

TEST_F(HandleErrorTest, BannerOnLocalScreenAndTwoLinesOldestFirst) {
  testing_support::TestDoor first;
  EXPECT_TRUE(first.EndsDoor([&] { first.door.HandleError(53, 120); }));
  EXPECT_EQ(first.screen.At(8, 20).ch == '#' || first.screen.At(8, 21).ch == '#', true);
  EXPECT_EQ(first.screen.RowText(20).substr(19, 34), "File not found  Aborting.......   ");
  EXPECT_EQ(first.screen.At(20, 20).attr, 0x8C);
  // The caller reads one line, on a line of its own, and nothing more.
  EXPECT_EQ(first.line.sent(), "\r\nSorry, the game cannot go on. The sysop has been told.\r\n");

  testing_support::TestDoor second;
  EXPECT_TRUE(second.EndsDoor([&] { second.door.HandleError(12, 7); }));
  EXPECT_EQ(second.screen.RowText(20).substr(19, 15), "Undefined error");
  // Both runs append to the one file, oldest first. Each line ends in CR LF, as AppendLogLine
  // writes it.
  EXPECT_EQ(ReadFile("HATCHW.ERR"),
            "Hatchway: ERROR #  53  in Line 120  ON 04-05-1994 AT 13:45:12\r\n"
            "Hatchway: ERROR #  12  in Line 7  ON 04-05-1994 AT 13:45:12\r\n");
}

TEST_F(HandleErrorTest, BigBannerCoversEightRowsAndFortyEightColumns) {
  testing_support::TestDoor t;
  t.door.DrawBigText("ERROR!", {.row = 8, .col = 20, .attribute = 0xCF, .fill = "#"});
  int top = 99, bottom = 0, left = 99, right = 0;
  // Finds the bounding box of the '#' cells, and checks each one carries the banner attribute.
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      if (t.screen.At(row, col).ch != '#') continue;
      EXPECT_EQ(t.screen.At(row, col).attr, 0xCF);
      top = std::min(top, row);
      bottom = std::max(bottom, row);
      left = std::min(left, col);
      right = std::max(right, col);
    }
  }
  EXPECT_EQ(top, 8);
  EXPECT_EQ(bottom, 14);  // the last font row of these letters is empty
  EXPECT_GE(left, 20);
  EXPECT_LE(right, 67);
  // The big text is drawn on the local screen only.
  EXPECT_EQ(t.line.sent(), "");
}

using AppendLogLineTest = InTempDir;

// With O_NOFOLLOW the open fails on the link. False comes back, the target keeps its text, and the
// link is left in place.
TEST_F(AppendLogLineTest, NeverWritesThroughASymbolicLink) {
  const std::filesystem::path target = dir_ / "someone_elses_file";
  { std::ofstream(target) << "precious\n"; }
  std::filesystem::create_symlink(target, dir_ / "HATCHW.ERR");
  EXPECT_FALSE(AppendLogLine(kErrorLogName, "Hatchway: ERROR #  53  in Line 1 "));
  EXPECT_EQ(ReadFile("someone_elses_file"), "precious\n");
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "HATCHW.ERR"));
}

TEST_F(AppendLogLineTest, CreatedWithTheModeTheUmaskLeaves) {
  for (mode_t mask : {022, 002, 077}) {
    SCOPED_TRACE(mask);
    // The mode applies only when the file is created, so it is removed on each pass.
    std::filesystem::remove("HATCHW.ERR");
    const mode_t old_mask = umask(mask);
    EXPECT_TRUE(AppendLogLine(kErrorLogName, "a line"));
    umask(old_mask);
    struct stat st {};
    ASSERT_EQ(stat("HATCHW.ERR", &st), 0);
    // For example, 0666 & ~022 = 0644, & ~002 = 0664, & ~077 = 0600.
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
  }
}

// Two Unix users of one group share the door folder, umask 002 as such set-ups use: both can
// log, whichever made the file.
TEST_F(AppendLogLineTest, TwoUsersOfOneGroupBothLog) {
  if (!testing_support::RunningAsRoot()) GTEST_SKIP() << "needs root to make two users";
  testing_support::TestGroup group("klunetstg");
  testing_support::TestUser first("klunetst1", group), second("klunetst2", group);
  ASSERT_TRUE(first.ok() && second.ok());
  // Group ownership plus the setgid bit of 02775 makes the new log take the shared group. 0775
  // lets the group write in the folder.
  ASSERT_EQ(chown(dir_.c_str(), 0, group.gid()), 0);
  std::filesystem::permissions(dir_, std::filesystem::perms(02775));
  // The first user creates the file, the second appends through group write, and the first appends
  // once more.
  for (const testing_support::TestUser* user : {&first, &second, &first}) {
    SCOPED_TRACE(user->name());
    // Each append runs in a forked child, so the identity change never reaches the test process.
    // _exit reports 2 when becoming the user fails and 1 when the append fails.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      umask(002);
      if (!user->BecomeInChild()) _exit(2);
      _exit(AppendLogLine(kErrorLogName, "from " + user->name()) ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  EXPECT_EQ(ReadFile("HATCHW.ERR"), "from klunetst1\r\nfrom klunetst2\r\nfrom klunetst1\r\n");
  struct stat st {};
  ASSERT_EQ(stat("HATCHW.ERR", &st), 0);
  // 0666 under umask 002 gives 0664.
  EXPECT_EQ(st.st_mode & 0777, 0664u);
  EXPECT_EQ(st.st_uid, first.uid());
}

// A line the log cannot take goes to standard error, where the sysop still sees it.
TEST_F(AppendLogLineTest, ALineTheLogCannotTakeGoesToStandardError) {
  // strerror gives "Is a directory" for the failing open here.
  std::filesystem::create_directory(dir_ / "HATCHW.ERR");  // no file can be made there
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const int saved_stderr = dup(STDERR_FILENO);
  // Standard error now goes into the pipe, so what the sysop would see can be read back.
  dup2(pipe_fds[1], STDERR_FILENO);
  SetStandardErrorUse(StandardErrorUse::kNow, "klune");
  const bool logged = LogError(53, 30, "drop file not found: X", At(2026, 3, 2, 12, 0, 5));
  SetStandardErrorUse(StandardErrorUse::kNone, "klune");
  // Under kNone this line is dropped and never reaches the pipe.
  ReportOnStandardError("not shown");
  dup2(saved_stderr, STDERR_FILENO);
  close(saved_stderr);
  // With fd 2 restored and the write end closed, no writer is left, so the read loop ends at end
  // of file.
  close(pipe_fds[1]);
  std::string got;
  char buf[4096];
  for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof buf)) > 0;) got.append(buf, n);
  close(pipe_fds[0]);
  EXPECT_FALSE(logged);
  // AppendLogLine's fallback line comes first, then LogError's own line with the description and
  // detail.
  EXPECT_EQ(got,
            "klune: cannot write HATCHW.ERR (Is a directory): Hatchway: ERROR #  53  in Line 30  "
            "ON 03-02-2026 AT 12:00:05\n"
            "klune: Hatchway: ERROR #  53  in Line 30  ON 03-02-2026 AT 12:00:05 - File not "
            "found: drop file not found: X\n");
}

}  // namespace
}  // namespace hatchway
