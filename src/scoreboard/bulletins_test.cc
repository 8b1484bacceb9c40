// The top-players bulletins: exact bytes, the NONE switch, bad paths and the whole-file lock.
#include "scoreboard/bulletins.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "platform/errors.h"
#include "scoreboard/board_test_util.h"
#include "testing/pty_process.h"

namespace scoreboard {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// The 16-blank indent that starts every bulletin line except the single-blank spacer.
const std::string B16 = Blanks(16);

// The expected texts below list only ALICE and BOB, so they depend on the end-of-list rule cutting
// "..SYSOP" and CAROL.
std::vector<RankedPlayer> SmallTable() {
  return {Ranked("ALICE", 1234), Ranked("BOB SMITH", 56), Ranked("..SYSOP", 40),
          Ranked("CAROL", 5)};
}

// "ALICE" plus 25 blanks fills the 30-wide name field; then come two blanks and ListPoints(1234) =
// "   1234".
const std::string kPlain = B16 + "KLUNE  DICE        TOP          PLAYERS\r\n" +  //
                           B16 + std::string(39, '=') + "\r\n" +                  //
                           B16 + "Player's Name                     Score\r\n" +  //
                           B16 + std::string(39, '_') + "\r\n" +                  //
                           " \r\n" +                                              //
                           B16 + "ALICE" + Blanks(25) + "  " + "   1234\r\n" +    //
                           B16 + "BOB SMITH" + Blanks(21) + "  " + "     56\r\n";

// The same lines, preceded by a screen clear, with a colour code after each indent.
const std::string kAnsi = "\x1b[2J\r\n" +                                                        //
                          B16 + "\x1b[1;32;40mKLUNE  DICE        TOP          PLAYERS\r\n" +     //
                          B16 + "\x1b[1;37;40m" + std::string(39, '=') + "\r\n" +                //
                          B16 + "\x1b[1;31;40mPlayer's Name                     Score\r\n" +     //
                          B16 + "\x1b[1;37;40m" + std::string(39, '_') + "\r\n" +                //
                          " \r\n" +                                                              //
                          B16 + "\x1b[1;36;40m" + "ALICE" + Blanks(25) + "  " + "   1234\r\n" +  //
                          B16 + "\x1b[1;36;40m" + "BOB SMITH" + Blanks(21) + "  " + "     56\r\n";

TEST(TopBulletins, BothFilesByteForByte) {
  TempDir dir;
  // The settings are given in field order: plain file, ANSI file, record locking off, and a null
  // LockWait.
  WriteTopBulletins(SmallTable(), {"TOP.BLT", "TOPANSI.BLT", false}, dir.path());
  EXPECT_EQ(ReadFile(dir.path() / "TOP.BLT"), kPlain);
  EXPECT_EQ(ReadFile(dir.path() / "TOPANSI.BLT"), kAnsi);
}

TEST(TopBulletins, ZeroPointsEndTheListAndAnEmptyTableWritesTheHeaderOnly) {
  TempDir dir;
  // A zero and a negative score both end the list, so neither NOBODY nor LATE appears.
  WriteTopBulletins({Ranked("ALICE", 1234), Ranked("NOBODY", 0), Ranked("LATE", -1)},
                    {"TOP.BLT", "NONE", false}, dir.path());
  std::string text = ReadFile(dir.path() / "TOP.BLT");
  EXPECT_NE(text.find("ALICE"), std::string::npos);
  EXPECT_EQ(text.find("NOBODY"), std::string::npos);
  EXPECT_EQ(text.find("LATE"), std::string::npos);

  WriteTopBulletins({}, {"TOP.BLT", "NONE", false}, dir.path());
  // An empty table gives kPlain cut just where ALICE's line would begin.
  EXPECT_EQ(ReadFile(dir.path() / "TOP.BLT"), kPlain.substr(0, kPlain.find(B16 + "ALICE")));
}

TEST(TopBulletins, OldLongerContentIsReplacedWhole) {
  TempDir dir;
  // The old content is longer than the new. Without Truncate, x's would be left after kPlain.
  WriteFile(dir.path() / "TOP.BLT", std::string(5000, 'x'));
  WriteTopBulletins(SmallTable(), {"TOP.BLT", "NONE", true}, dir.path());
  EXPECT_EQ(ReadFile(dir.path() / "TOP.BLT"), kPlain);
}

TEST(TopBulletins, NoneInAnyCaseWritesNothing) {
  TempDir dir;
  // "None  " checks that trailing blanks are ignored; an empty folder shows that not even an empty
  // file was created.
  WriteTopBulletins(SmallTable(), {"none", "None  ", true}, dir.path());
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(TopBulletins, PathNamesResolveWhateverTheirCase) {
  TempDir dir;
  fs::create_directory(dir.path() / "bulletins");
  WriteFile(dir.path() / "bulletins" / "top.blt", "old");
  // A backslash separator and upper-case names still reach the existing lower-case file, and no
  // BULLETINS folder is made.
  WriteTopBulletins(SmallTable(), {"BULLETINS\\TOP.BLT", "NONE", false}, dir.path());
  EXPECT_EQ(ReadFile(dir.path() / "bulletins" / "top.blt"), kPlain);
  EXPECT_FALSE(fs::exists(dir.path() / "BULLETINS"));
}

TEST(TopBulletins, PathsThatCannotBeWrittenAreRunTimeErrors) {
  struct Case {
    const char* name;
    std::string plain;
    int code;
  } cases[] = {
      {"missing folder", "NOSUCH/TOP.BLT", 53},
      {"a folder, not a file", "ADIR", 75},
      {"below a file", "AFILE/TOP.BLT", 76},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fs::create_directory(dir.path() / "ADIR");
    WriteFile(dir.path() / "AFILE", "x");
    try {
      WriteTopBulletins(SmallTable(), {c.plain, "TOPANSI.BLT", true}, dir.path());
      ADD_FAILURE() << "no error";
    } catch (const platform::RuntimeError& e) {
      EXPECT_EQ(e.code(), c.code);
    }
    EXPECT_FALSE(fs::exists(dir.path() / "TOPANSI.BLT"));  // nothing after the failure
  }
}

TEST(TopBulletins, ReadOnlyFileIsARunTimeErrorAndStaysAsItWas) {
  // Permission bits do not stop root, so the expected failure would not happen.
  if (::geteuid() == 0) GTEST_SKIP() << "root writes read-only files";
  TempDir dir;
  WriteFile(dir.path() / "TOP.BLT", "kept");
  fs::permissions(dir.path() / "TOP.BLT", fs::perms::owner_read);
  try {
    // The write-only open fails before any Truncate, so the file keeps "kept".
    WriteTopBulletins(SmallTable(), {"TOP.BLT", "NONE", true}, dir.path());
    ADD_FAILURE() << "no error";
  } catch (const platform::RuntimeError& e) {
    EXPECT_EQ(e.code(), 70);
  }
  EXPECT_EQ(ReadFile(dir.path() / "TOP.BLT"), "kept");
}

// Another node holds the whole file: with record locking the write waits for it, and the file
// keeps the other node's bytes until then; without record locking the write does not wait.
TEST(TopBulletins, RecordLockingWaitsForAnotherNodesWholeFileLock) {
  TempDir dir;
  const fs::path path = dir.path() / "TOP.BLT";
  WriteFile(path, "another node's bulletin");
  int fd = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  // The zeroed flock has start 0 and length 0, which locks the whole file. F_OFD_SETLK takes the
  // same open-file-description kind of lock that LockWhole uses.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);

  std::thread unlocked([&] {
    // With record locking off, no lock is asked for; these locks are advisory, so the write goes
    // ahead at once.
    WriteTopBulletins(SmallTable(), {"TOP.BLT", "NONE", false}, dir.path());
  });
  unlocked.join();  // returns although the lock is held
  EXPECT_EQ(ReadFile(path), kPlain);
  // Puts back the other node's bytes for the locked half of the test.
  WriteFile(path, "another node's bulletin");

  // This wait never gives up, so the writer's thread keeps retrying until the lock is released.
  CountingLockWait wait;
  std::thread locked([&] {
    WriteTopBulletins(SmallTable(), {"TOP.BLT", "NONE", true, &wait}, dir.path());
  });
  // Polls until the writer has found the lock held at least once.
  EXPECT_TRUE(wait.SawLockHeld());
  // Truncate comes only after the lock is taken, so the file is unchanged while the writer waits.
  EXPECT_EQ(ReadFile(path), "another node's bulletin");
  lock.l_type = F_UNLCK;
  // Releases the other node's lock; the writer's next try takes it and writes.
  ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
  locked.join();
  ::close(fd);
  EXPECT_EQ(ReadFile(path), kPlain);
}

// Every byte that acts on a terminal or ends a line: codes 0-31 and 127.
std::vector<std::string> ControlBytes() {
  std::vector<std::string> bytes;
  // 32 codes from 0 to 31 plus DEL make 33 names to test.
  for (int b = 0; b < 32; ++b) bytes.push_back(std::string(1, static_cast<char>(b)));
  bytes.push_back("\x7f");
  return bytes;
}

TEST(TopBulletins, ControlBytesInNamesAreWrittenAsQuestionMarks) {
  // The header up to and including the " \r\n" spacer, whose length is 3.
  const std::string plain_head = kPlain.substr(0, kPlain.find(" \r\n") + 3);
  const std::string ansi_head = kAnsi.substr(0, kAnsi.find(" \r\n") + 3);
  std::vector<std::pair<std::string, std::string>> cases;  // name as stored, name as written
  for (const std::string& b : ControlBytes()) cases.push_back({"EVIL" + b + "NAME", "EVIL?NAME"});
  // ESC, CR, LF and BEL each become one "?", so a name cannot clear the screen or break its own
  // line.
  cases.push_back({"\x1b[2J\x1b[5m\r\nFAKE\a", "?[2J?[5m??FAKE?"});
  cases.push_back({"\x80\xdb\xffPC CHARS\x7e", "\x80\xdb\xffPC CHARS\x7e"});  // kept as they are
  for (const auto& [stored, written] : cases) {
    SCOPED_TRACE(::testing::PrintToString(stored));
    TempDir dir;
    WriteTopBulletins({Ranked(stored, 900), Ranked("BOB SMITH", 56)},
                      {"TOP.BLT", "TOPANSI.BLT", false}, dir.path());
    // 900 in the list field is a blank plus padding to 7: "    900".
    const std::string entry = PadTo(written, 30) + "  " + "    900\r\n";
    const std::string bob = "BOB SMITH" + Blanks(21) + "  " + "     56\r\n";
    EXPECT_EQ(ReadFile(dir.path() / "TOP.BLT"), plain_head + B16 + entry + B16 + bob);
    EXPECT_EQ(ReadFile(dir.path() / "TOPANSI.BLT"),
              ansi_head + B16 + "\x1b[1;36;40m" + entry + B16 + "\x1b[1;36;40m" + bob);
  }
}

}  // namespace
}  // namespace scoreboard
