// The hall of fame: stamps, centring, exact bytes of both files, appends, copies, bad files.
#include "scoreboard/hall_of_fame.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "platform/errors.h"
#include "scoreboard/board_test_util.h"
#include "testing/pty_process.h"

namespace scoreboard {
namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// Only year, month and day are set; MonthStamp reads just year and month, so the day changes no
// result in these tests.
platform::LocalTime On(int year, int month, int day = 1) {
  platform::LocalTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  return t;
}

// The name is padded to 30 characters, so the winner lookup finds it only because UpdateHallOfFame
// trims trailing blanks before comparing with the table's unpadded name.
PlayerEntry MonthEntry(const std::string& name, double points, const std::string& month) {
  return PlayerEntry{month, PadTo(name, 30), points, month + "-28-93"};
}

// A month that ended with ALICE ahead of BOB.
HallOfFameUpdate Month(const std::string& bbs, platform::LocalTime now) {
  // BOB's record comes first, so the lookup has to search by name rather than take the first
  // record. Both destinations use a NONE spelling, in two letter cases, so no copy is made unless
  // a test sets a path.
  HallOfFameUpdate u;
  u.Table = {Ranked("ALICE", 1234), Ranked("BOB", 56)};
  u.Players = {MonthEntry("BOB", 56, "12"), MonthEntry("ALICE", 1234, "12")};
  u.BbsName = bbs;
  u.Now = now;
  u.FameBulletinFile = "NONE";
  u.FameBulletinAnsiFile = "none";
  return u;
}

// Centring halves to even: 80 - 21 = 59 gives 29.5, which becomes 30 blanks; 80 - 23 = 57 gives
// 28.5, which becomes 28; the 45-character title gives 17.5, which becomes 18.
const std::string kBbs21 = "THE DICE ROLLERS BBS!";    // 21 characters: 30 blanks
const std::string kBbs23 = "THE DICE ROLLERS BBS!!!";  // 23 characters: 28 blanks
const std::string kTitle = Blanks(18) + kFameTitle;    // 45 characters: 17.5 -> 18

// The year is now's year minus one only in January, and it is taken modulo 100, so 2000 gives "00"
// and January 2000 gives "99". The month always comes from the record: in December 2026 the
// record's "11" gives "11/26".
TEST(HallOfFame, MonthStampNamesTheMonthThatEnded) {
  struct Case {
    const char* month;
    platform::LocalTime now;
    const char* stamp;
  } cases[] = {
      {"12", On(1994, 1), "12/93"}, {"01", On(1994, 2), "01/94"},  {"12", On(2000, 1), "12/99"},
      {"01", On(2000, 2), "01/00"}, {"11", On(2026, 12), "11/26"},
  };
  // SCOPED_TRACE tags any failure with the expected stamp, which tells the cases apart.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stamp);
    EXPECT_EQ(MonthStamp(c.month, c.now), c.stamp);
  }
}

// "JOHN DOE" is 8 characters, so 22 dots bring it to 30. A name of exactly 30 characters gets no
// dots.
TEST(HallOfFame, DottedNameAndCentredLines) {
  EXPECT_EQ(DottedName(PadTo("JOHN DOE", 30)), "JOHN DOE" + std::string(22, '.'));
  EXPECT_EQ(DottedName(std::string(30, 'X')), std::string(30, 'X'));
  EXPECT_EQ(CentredLine(kBbs21), Blanks(30) + kBbs21);
  EXPECT_EQ(CentredLine(kBbs23), Blanks(28) + kBbs23);
}

// The entry indent is (80 - (5 + 2 + 30 + 1 + 8)) / 2 = 17. ALICE is 5 characters, so it gets 25
// dots, and 1234 right-aligned in 8 gets four leading blanks. January 1994 stamps December as
// "12/93".
TEST(HallOfFame, NewFilesByteForByteInJanuary) {
  TempDir dir;
  EXPECT_TRUE(UpdateHallOfFame(Month(kBbs21, On(1994, 1, 1)), dir.path()));
  const std::string dots(25, '.');
  EXPECT_EQ(ReadFile(dir.path() / "VELHOF.ASC"),
            Blanks(30) + kBbs21 + "\r\n" + kTitle + "\r\n" + " \r\n" +  //
                Blanks(17) + "12/93  ALICE" + dots + " " + "    1234\r\n");
  EXPECT_EQ(ReadFile(dir.path() / "VELHOF.ANS"),
            "\x1b[2J\r\n" + std::string("\x1b[1;34m") + Blanks(30) + kBbs21 + "\r\n" +
                "\x1b[1;31m" + kTitle + "\r\n" + " \r\n" + Blanks(17) + "\x1b[1;33m12/93  " +
                "\x1b[1;36mALICE" + dots + " " + "\x1b[1;37m    1234\r\n");
}

// The ANSI file opens with ESC[2J (4 bytes) and CR LF, so the name line starts at byte 6. After it
// come ESC[1;34m (7 bytes), the line and CR LF, which is line.size() + 9 bytes.
TEST(HallOfFame, HeadersCentreBothExamples) {
  for (const std::string& bbs : {kBbs21, kBbs23}) {
    SCOPED_TRACE(bbs);
    TempDir dir;
    ASSERT_TRUE(UpdateHallOfFame(Month(bbs, On(1994, 2)), dir.path()));
    std::string plain = ReadFile(dir.path() / "VELHOF.ASC");
    std::string ansi = ReadFile(dir.path() / "VELHOF.ANS");
    std::string line = CentredLine(bbs);
    EXPECT_EQ(plain.substr(0, line.size() + 2), line + "\r\n");
    EXPECT_EQ(ansi.substr(6, line.size() + 9), "\x1b[1;34m" + line + "\r\n");
  }
  EXPECT_EQ(CentredLine(kBbs23).find_first_not_of(' '), 28u);
}

// The second call finds both files present, so it writes no header and appends only CAROL's line.
TEST(HallOfFame, LaterMonthsAppendOneLineAndKeepTheHeaders) {
  TempDir dir;
  ASSERT_TRUE(UpdateHallOfFame(Month(kBbs21, On(1994, 1)), dir.path()));
  std::string plain = ReadFile(dir.path() / "VELHOF.ASC");
  std::string ansi = ReadFile(dir.path() / "VELHOF.ANS");
  HallOfFameUpdate feb = Month(kBbs23, On(1994, 2));  // a new BBS name does not matter now
  // 99999999 fills all 8 points columns, leaving only the single separating blank before it.
  feb.Table = {Ranked("CAROL", 99999999)};
  feb.Players = {MonthEntry("CAROL", 99999999, "01")};
  ASSERT_TRUE(UpdateHallOfFame(feb, dir.path()));
  EXPECT_EQ(ReadFile(dir.path() / "VELHOF.ASC"),
            plain + Blanks(17) + "01/94  CAROL" + std::string(25, '.') + " 99999999\r\n");
  EXPECT_EQ(ReadFile(dir.path() / "VELHOF.ANS"),
            ansi + Blanks(17) + "\x1b[1;33m01/94  \x1b[1;36mCAROL" + std::string(25, '.') +
                " \x1b[1;37m99999999\r\n");
}

TEST(HallOfFame, AMonthIsAddedOnceWhateverWasDoneBefore) {
  // A month change cut short after some of its files were written is done again by the next
  // caller: the month's line is added where it is missing and nowhere twice, and the copies
  // are made afresh. The stamp decides: the winner may have gained points in between.
  const std::string header = FormatFameHeader(kBbs21);
  const std::string ansi_header = FormatFameAnsiHeader(kBbs21);
  const std::string dec = FormatFameEntry("12/93", "ALICE", 1234);
  const std::string dec_ansi = FormatFameAnsiEntry("12/93", "ALICE", 1234);
  const std::string nov = FormatFameEntry("11/93", "BOB", 77);
  const std::string nov_ansi = FormatFameAnsiEntry("11/93", "BOB", 77);
  const std::string dec_more = FormatFameEntry("12/93", "ALICE", 2000);
  // Index 2 holds a December line with different points, to show that the stamp alone decides
  // whether the month is already present.
  const std::string plain_states[] = {header + nov, header + nov + dec, header + nov + dec_more};
  const std::string ansi_states[] = {ansi_header + nov_ansi, ansi_header + nov_ansi + dec_ansi};
  struct Row {
    const char* name;
    int plain;  // index into plain_states, -1: no file
    int ansi;
    std::string plain_after;
    std::string ansi_after;
  } rows[] = {
      {"neither has the month", 0, 0, header + nov + dec, ansi_header + nov_ansi + dec_ansi},
      {"plain has it", 1, 0, header + nov + dec, ansi_header + nov_ansi + dec_ansi},
      {"both have it", 1, 1, header + nov + dec, ansi_header + nov_ansi + dec_ansi},
      {"plain has it with other points", 2, 1, header + nov + dec_more,
       ansi_header + nov_ansi + dec_ansi},
      {"new plain, ANSI has it", -1, 1, header + dec, ansi_header + nov_ansi + dec_ansi},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TempDir dir;
    if (r.plain >= 0) WriteFile(dir.path() / "VELHOF.ASC", plain_states[r.plain]);
    if (r.ansi >= 0) WriteFile(dir.path() / "VELHOF.ANS", ansi_states[r.ansi]);
    HallOfFameUpdate u = Month(kBbs21, On(1994, 1));
    u.FameBulletinFile = "FAME.ASC";
    u.FameBulletinAnsiFile = "FAME.ANS";
    std::vector<std::string> steps;
    u.AfterStep = [&steps](std::string_view step) { steps.emplace_back(step); };
    ASSERT_TRUE(UpdateHallOfFame(u, dir.path()));
    // The second call finds the 12/93 line last in both files and appends nothing. It still
    // recopies both files and reports all four steps again, which is why the expected steps are
    // listed twice.
    ASSERT_TRUE(UpdateHallOfFame(u, dir.path()));  // and once more: nothing changes
    EXPECT_EQ(ReadFile(dir.path() / "VELHOF.ASC"), r.plain_after);
    EXPECT_EQ(ReadFile(dir.path() / "VELHOF.ANS"), r.ansi_after);
    EXPECT_EQ(ReadFile(dir.path() / "FAME.ASC"), r.plain_after);
    EXPECT_EQ(ReadFile(dir.path() / "FAME.ANS"), r.ansi_after);
    std::vector<std::string> once = {"VELHOF.ASC", "VELHOF.ANS", "plain copy", "ANSI copy"};
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(steps, twice);
  }
  // A later month is added after it as usual.
  TempDir dir;
  // The file ends with 12/93, while February 1994 with PlayMonth "01" stamps "01/94". The stamps
  // differ, so the new line is appended. The table's ALICE 1234 still names the winner.
  WriteFile(dir.path() / "VELHOF.ASC", header + dec);
  HallOfFameUpdate jan = Month(kBbs21, On(1994, 2));
  jan.Players = {MonthEntry("ALICE", 1234, "01")};
  ASSERT_TRUE(UpdateHallOfFame(jan, dir.path()));
  EXPECT_EQ(ReadFile(dir.path() / "VELHOF.ASC"),
            header + dec + FormatFameEntry("01/94", "ALICE", 1234));
}

// The comparison is exact, so "alice" is skipped. The first "ALICE" record has 500 points and
// month "02", so the later ALICE record with 700 points is ignored. 500 in 8 columns plus the
// separator gives six blanks.
TEST(HallOfFame, WinnerRecordIsTheFirstWithTheExactName) {
  TempDir dir;
  HallOfFameUpdate u = Month(kBbs21, On(1994, 3));
  // Equal top points: the table lists ALICE first. The record is found with its letter case.
  u.Table = {Ranked("ALICE", 500), Ranked("BOB", 500)};
  u.Players = {MonthEntry("alice", 900, "01"), MonthEntry("ALICE", 500, "02"),
               MonthEntry("BOB", 500, "02"), MonthEntry("ALICE", 700, "02")};
  ASSERT_TRUE(UpdateHallOfFame(u, dir.path()));
  std::string plain = ReadFile(dir.path() / "VELHOF.ASC");
  EXPECT_NE(plain.find("02/94  ALICE" + std::string(25, '.') + "      500\r\n"), std::string::npos)
      << plain;
}

// The three cases reach the early return through an empty table, a best score of 0, and a negative
// score, since the check is !(Points > 0). An empty directory shows that no VELHOF or FAME file
// was created.
TEST(HallOfFame, NoWinnerTouchesNoFile) {
  struct Case {
    const char* name;
    std::vector<RankedPlayer> table;
  } cases[] = {
      {"no players", {}},
      {"best has 0", {Ranked("ALICE", 0), Ranked("BOB", 0)}},
      {"best is negative", {Ranked("ALICE", -5)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    HallOfFameUpdate u = Month(kBbs21, On(1994, 3));
    u.Table = c.table;
    u.FameBulletinFile = "FAME.ASC";
    EXPECT_FALSE(UpdateHallOfFame(u, dir.path()));
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

// The plain destination is written with a backslash and an upper-case directory, yet the test
// expects bull/FAME.ASC, so destinations go through BoardPath's resolution. The old 9000 bytes
// must be truncated away, not overwritten in part.
TEST(HallOfFame, CopiesGoToTheirDestinations) {
  TempDir dir;
  fs::create_directory(dir.path() / "bull");
  WriteFile(dir.path() / "bull" / "FAME.ASC", std::string(9000, 'o'));  // replaced whole
  HallOfFameUpdate u = Month(kBbs21, On(1994, 1));
  u.FameBulletinFile = "BULL\\FAME.ASC";
  u.FameBulletinAnsiFile = dir.path().string() + "/bull/FAME.ANS";  // absolute works too
  u.UseRecordLocking = true;
  ASSERT_TRUE(UpdateHallOfFame(u, dir.path()));
  EXPECT_EQ(ReadFile(dir.path() / "bull" / "FAME.ASC"), ReadFile(dir.path() / "VELHOF.ASC"));
  EXPECT_EQ(ReadFile(dir.path() / "bull" / "FAME.ANS"), ReadFile(dir.path() / "VELHOF.ANS"));
}

// velhof.asc resolves to the same file as VELHOF.ASC, so fs::equivalent returns before the
// kReplace open. The line survives, and with locking on no lock waits on its twin.
TEST(HallOfFame, ADestinationThatIsTheSourceIsLeftWhole) {
  TempDir dir;
  HallOfFameUpdate u = Month(kBbs21, On(1994, 1));
  u.FameBulletinFile = "velhof.asc";
  u.UseRecordLocking = true;
  ASSERT_TRUE(UpdateHallOfFame(u, dir.path()));
  EXPECT_NE(ReadFile(dir.path() / "VELHOF.ASC").find("ALICE"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir.path() / "velhof.asc"));  // the name resolved to VELHOF.ASC
}

// In "CR inside a line", the CR is held until the next byte, and because 'b' is not LF the CR goes
// out as it was. In "binary", the trailing CR is still held when input ends, so only CR LF is
// written for it, giving 5 bytes. An empty source leaves both flags false, so nothing is written.
TEST(HallOfFame, CopyEndsEveryLineWithCrLf) {
  struct Case {
    const char* name;
    std::string source;
    std::string copy;
  } cases[] = {
      {"empty", "", ""},
      {"CR LF kept", "a\r\nb\r\n", "a\r\nb\r\n"},
      {"LF alone", "a\nb\n", "a\r\nb\r\n"},
      {"last line without end", "a\r\nbc", "a\r\nbc\r\n"},
      {"CR inside a line", "a\rb\n", "a\rb\r\n"},
      {"binary", std::string("\x00\x1b\xff\r", 4), std::string("\x00\x1b\xff\r\n", 5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir.path() / "SRC", c.source);
    CopyFameFile(dir.path() / "SRC", dir.path() / "DST", true);
    EXPECT_EQ(ReadFile(dir.path() / "DST"), c.copy);
    // The source is opened only for reading, and it must come out byte for byte unchanged.
    EXPECT_EQ(ReadFile(dir.path() / "SRC"), c.source);
  }
}

// 3 << 20 is 3 MiB, read in chunks of 1 << 16 = 65536 bytes. The CR at index 65535 is the last
// byte of the first chunk, so held_cr has to carry it into the next chunk, where the LF makes it a
// CR LF. The unterminated tail then gets one CR LF.
TEST(HallOfFame, HugeFileWithoutLineEndsCopiesInFull) {
  TempDir dir;
  std::string big(3 << 20, 'x');
  big[(1 << 16) - 1] = '\r';  // a CR at the end of the first chunk, LF at the next one's start
  big[1 << 16] = '\n';
  WriteFile(dir.path() / "SRC", big);
  CopyFameFile(dir.path() / "SRC", dir.path() / "DST", false);
  EXPECT_EQ(ReadFile(dir.path() / "DST"), big + "\r\n");
}

// cut has no line end, so a CR LF goes in before the entry. garbage ends with LF, and its last
// line is not a 12/93 entry once the colour sequence is removed, so the entry is simply appended.
// Neither file existed as new, so neither gets a header.
TEST(HallOfFame, DamagedFilesAreAppendedToWithoutLosingTheirBytes) {
  TempDir dir;
  std::string cut = "  partial line without its end";
  std::string garbage("\x1b[2J\x00\xff\x01 garbage\n", 16);
  WriteFile(dir.path() / "VELHOF.ASC", cut);
  WriteFile(dir.path() / "velhof.ans", garbage);
  ASSERT_TRUE(UpdateHallOfFame(Month(kBbs21, On(1994, 1)), dir.path()));
  EXPECT_EQ(ReadFile(dir.path() / "VELHOF.ASC"),
            cut + "\r\n" + FormatFameEntry("12/93", "ALICE", 1234));
  // The lower-case velhof.ans is found as the ANSI file and appended to, rather than a separate
  // VELHOF.ANS being created.
  EXPECT_EQ(ReadFile(dir.path() / "velhof.ans"),
            garbage + FormatFameAnsiEntry("12/93", "ALICE", 1234));
  EXPECT_FALSE(fs::exists(dir.path() / "VELHOF.ANS"));
}

// NOSUCH does not exist, so creating the copy throws. Both appends come before the copies, which
// is why the line is already in VELHOF.ASC when the error propagates.
TEST(HallOfFame, UnwritableDestinationIsARunTimeErrorAfterTheLineIsAdded) {
  TempDir dir;
  HallOfFameUpdate u = Month(kBbs21, On(1994, 1));
  u.FameBulletinFile = "NOSUCH/FAME.ASC";
  try {
    UpdateHallOfFame(u, dir.path());
    ADD_FAILURE() << "no error";
  } catch (const platform::RuntimeError& e) {
    EXPECT_EQ(e.code(), 53);
  }
  EXPECT_NE(ReadFile(dir.path() / "VELHOF.ASC").find("ALICE"), std::string::npos);
}

// Another open file description holds a write lock over the whole file (l_len 0). CopyFameFile
// must wait in LockWhole before Truncate, so the destination keeps its old bytes until the lock is
// released and the thread finishes.
TEST(HallOfFame, CopyWithRecordLockingWaitsForTheDestinationLock) {
  TempDir dir;
  WriteFile(dir.path() / "SRC", "line\r\n");
  const fs::path dst = dir.path() / "DST";
  WriteFile(dst, "being written by another node");
  int fd = ::open(dst.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
  CountingLockWait wait;
  std::thread copy([&] { CopyFameFile(dir.path() / "SRC", dst, true, &wait); });
  EXPECT_TRUE(wait.SawLockHeld());
  EXPECT_EQ(ReadFile(dst), "being written by another node");
  lock.l_type = F_UNLCK;
  ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
  copy.join();
  ::close(fd);
  EXPECT_EQ(ReadFile(dst), "line\r\n");
}

// The loop covers every byte from 0 to 31 plus 127, including CR, LF and ESC. "EVIL?NAME" is 9
// characters, which leaves 21 dots. "DICE?BBS" is 8 characters, so (80 - 8) / 2 = 36 blanks. The
// copies equal their sources because every line already ends in CR LF.
TEST(HallOfFame, ControlBytesInNamesAreWrittenAsQuestionMarks) {
  std::vector<std::string> bytes;
  for (int b = 0; b < 32; ++b) bytes.push_back(std::string(1, static_cast<char>(b)));
  bytes.push_back("\x7f");
  const std::string dots(21, '.');
  for (const std::string& b : bytes) {
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(b[0])));
    TempDir dir;
    const std::string winner = "EVIL" + b + "NAME";
    HallOfFameUpdate u = Month("DICE" + b + "BBS", On(1994, 1, 1));
    u.Table = {Ranked(winner, 1234), Ranked("BOB", 56)};
    u.Players = {MonthEntry("BOB", 56, "12"), MonthEntry(winner, 1234, "12")};
    u.FameBulletinFile = "COPY.ASC";
    u.FameBulletinAnsiFile = "COPY.ANS";
    ASSERT_TRUE(UpdateHallOfFame(u, dir.path()));
    const std::string bbs = Blanks(36) + "DICE?BBS";  // 8 characters: 36 blanks
    const std::string plain = bbs + "\r\n" + kTitle + "\r\n" + " \r\n" + Blanks(17) +
                              "12/93  EVIL?NAME" + dots + " " + "    1234\r\n";
    const std::string ansi = "\x1b[2J\r\n" + std::string("\x1b[1;34m") + bbs + "\r\n" +
                             "\x1b[1;31m" + kTitle + "\r\n" + " \r\n" + Blanks(17) +
                             "\x1b[1;33m12/93  " + "\x1b[1;36mEVIL?NAME" + dots + " " +
                             "\x1b[1;37m    1234\r\n";
    EXPECT_EQ(ReadFile(dir.path() / "VELHOF.ASC"), plain);
    EXPECT_EQ(ReadFile(dir.path() / "VELHOF.ANS"), ansi);
    EXPECT_EQ(ReadFile(dir.path() / "COPY.ASC"), plain);
    EXPECT_EQ(ReadFile(dir.path() / "COPY.ANS"), ansi);
  }
}

TEST(HallOfFame, ControlBytesInTheWinnersMonthAreWrittenAsQuestionMarks) {
  // Found by fuzzing: the stamp's month comes from the winner's record, which a damaged
  // KLUNE.USR can fill with any bytes.
  EXPECT_EQ(MonthStamp(std::string("\x01\0", 2), On(1994, 1, 1)), "?\?/93");
  TempDir dir;
  HallOfFameUpdate u = Month(kBbs21, On(1994, 1, 1));
  // ALICE's month is ESC then LF, and both become "?" in the stamp.
  u.Players = {MonthEntry("BOB", 56, "12"), MonthEntry("ALICE", 1234, "\x1b\n")};
  ASSERT_TRUE(UpdateHallOfFame(u, dir.path()));
  const std::string plain = ReadFile(dir.path() / "VELHOF.ASC");
  // Searching back from size - 3 skips the final CR LF and finds the end of the previous line,
  // which isolates the last entry line.
  EXPECT_EQ(plain.substr(plain.rfind("\r\n", plain.size() - 3) + 2),
            Blanks(17) + "?\?/93  ALICE" + std::string(25, '.') + " " + "    1234\r\n");
  const std::string ansi = ReadFile(dir.path() / "VELHOF.ANS");
  EXPECT_NE(ansi.find("\x1b[1;33m?\?/93  \x1b[1;36mALICE"), std::string::npos);
}

}  // namespace
}  // namespace scoreboard
