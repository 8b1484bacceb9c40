/*
 * Checks the nightly event's building blocks one at a time. These are the packet, spool and
 * outbound names; the command line; the record of which hub members sent packets; and how
 * SCORLINK's log and screen are read for trouble. The last group covers how the spool writes files
 * without replacing them, following links or leaving scratch files behind. Each test builds its
 * own input in memory or in a fresh temporary folder, so no test reads what another wrote.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "nightly/nightly_options.h"
#include "nightly/packet_names.h"
#include "nightly/quiet_members.h"
#include "nightly/scorlink_output.h"
#include "nightly/spool_files.h"
#include "testing/files.h"
#include "testing/temp_dir.h"

namespace nightly {
namespace {

TEST(PacketNames, OnlyWholePacketNamesAreTaken) {
  struct Case {
    const char* name;
    bool packet;
  } cases[] = {
      {"KLUNE0.100", true},          {"klune0.101", true},    {"KLUNE0.1", true},
      {"KLUNE0.100.1", true},        {"KLUNE0.100.12", true}, {"KLUNE0.ABC", true},
      {"KLUNE0.1000", false},        {"KLUNE0.", false},      {"KLUNE0.100.", false},
      {"KLUNE0.100.x", false},       {"KLUNE0.100\n", false}, {"KLUNE0.100\nKLUNE.ISC", false},
      {"KLUNE0.10\n0", false},       {"XKLUNE0.100", false},  {"KLUNE0_100.BAD", false},
      {"~KLUNE0.100.AB.tmp", false}, {"KLUNE.ISC", false},    {"KLUNE0.1-0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsPacketName(c.name, "KLUNE0"), c.packet);
  }
}

// BaseName cuts at the second dot and DupNumber reads the digits after it. NodeOfPacket takes the
// last three characters unchecked, so the short name klune0.1 yields 0.1.
TEST(PacketNames, BaseNameDuplicateNumberAndNode) {
  EXPECT_EQ(BaseName("KLUNE0.100.2"), "KLUNE0.100");
  EXPECT_EQ(BaseName("KLUNE0.100"), "KLUNE0.100");
  EXPECT_EQ(DupNumber("KLUNE0.100.12"), 12);
  EXPECT_EQ(DupNumber("KLUNE0.100"), 0);
  EXPECT_EQ(NodeOfPacket("KLUNE0.102"), "102");
  EXPECT_EQ(NodeOfPacket("klune0.1"), "0.1");
}

// SpoolName pads to eight digits. SeqOfSpoolName wants 8 or 9 digits before the dash, so seven
// digits, a leading ~ or letters give nothing, while a name with nothing after the dash is still
// read.
TEST(PacketNames, SpoolNamesRoundTrip) {
  EXPECT_EQ(SpoolName(7, "KLUNE0.100"), "00000007-KLUNE0.100");
  EXPECT_EQ(SeqOfSpoolName("00000007-KLUNE0.100"), 7);
  EXPECT_EQ(SeqOfSpoolName("00000123-"), 123);
  EXPECT_FALSE(SeqOfSpoolName("0000007-KLUNE0.100"));
  EXPECT_FALSE(SeqOfSpoolName("~00000007-KLUNE0.100"));
  EXPECT_FALSE(SeqOfSpoolName("abcdefgh-KLUNE0.100"));
}

// Net and node become four hexadecimal digits each: 1/100 gives 0001 and 0064, so 00010064.flo.
// The point 5020/1042.7 gives 139c0412.pnt/00000007.flo. The zone and @domain do not enter the
// name. A missing slash, a non-digit part or a number above 0xffff (100000) gives nothing.
TEST(PacketNames, BsoAttachListOfEachAddress) {
  struct Case {
    const char* address;
    const char* flo;  // empty: not an address
  } cases[] = {
      {"21:1/100@fidonet", "/out/00010064.flo"},
      {"21:1/101", "/out/00010065.flo"},
      {"2:5020/1042.7@fidonet", "/out/139c0412.pnt/00000007.flo"},
      {"21:1", ""},
      {"21:x/100", ""},
      {"21:1/100000", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    auto flo = FloPath("/out", c.address);
    if (*c.flo == '\0') {
      EXPECT_FALSE(flo);
    } else {
      ASSERT_TRUE(flo);
      EXPECT_EQ(flo->string(), c.flo);
    }
  }
  // The @domain is dropped, colons and dots become dashes and the slash an underscore.
  EXPECT_EQ(LinkSlug("21:1/100.5@fidonet"), "21-1_100-5");
}

// ZoneOf gives nothing for no colon, a non-digit zone or zone 0. Only the main zone uses the
// outbound as given; any other zone appends its number in three hex digits (4095 gives .fff),
// after a trailing slash is dropped.
TEST(PacketNames, EachZoneHasItsOwnOutboundAsBinkdKeepsIt) {
  EXPECT_EQ(ZoneOf("21:1/100@fidonet"), 21);
  EXPECT_EQ(ZoneOf("1:1/101"), 1);
  EXPECT_FALSE(ZoneOf("1/101"));
  EXPECT_FALSE(ZoneOf("x:1/101"));
  EXPECT_FALSE(ZoneOf("0:1/101"));
  EXPECT_EQ(ZoneOutbound("/var/spool/ftn/outb", 21, 21), "/var/spool/ftn/outb");
  EXPECT_EQ(ZoneOutbound("/var/spool/ftn/outb", 1, 21), "/var/spool/ftn/outb.001");
  EXPECT_EQ(ZoneOutbound("/var/spool/ftn/outb/", 2, 21), "/var/spool/ftn/outb.002");
  EXPECT_EQ(ZoneOutbound("/var/spool/ftn/outb", 4095, 2), "/var/spool/ftn/outb.fff");
}

// Only the form the spool writes is counted on: at most nine digits below kMaxSeq and at most one
// line end. So a doubled line end, an inner space, a sign, letters or an empty text all give
// nothing.
TEST(PacketNames, OnlyACounterInRangeIsCountedOn) {
  struct Case {
    const char* text;
    std::optional<long> value;
  } cases[] = {
      {"0\n", 0},
      {"41\n", 41},
      {"41", 41},
      {"999999998\n", 999999998},
      {"999999999\n", std::nullopt},  // the next number would not fit a spool name
      {"1000000000\n", std::nullopt},
      {"99999999999999999999\n", std::nullopt},
      {"-5\n", std::nullopt},
      {"abc\n", std::nullopt},
      {"", std::nullopt},
      {"\n", std::nullopt},
      {"4 1\n", std::nullopt},
      {"41\n\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseSeqCounter(c.text), c.value);
  }
}

// A list already ending in a line end is extended as it stands; only a missing last line end is
// supplied.
TEST(PacketNames, EveryAttachIsALineOfItsOwn) {
  EXPECT_EQ(FloWithLines("", "^/a\n"), "^/a\n");
  EXPECT_EQ(FloWithLines("^/old\n", "^/a\n"), "^/old\n^/a\n");
  // A list whose last line has no line end (written by hand or by another tool).
  EXPECT_EQ(FloWithLines("^/old", "^/a\n^/b\n"), "^/old\n^/a\n^/b\n");
}

// The door name is upper-cased before the table is searched, so varso finds the same row as VARSO;
// the numbers are whatever the door table holds for each door.
TEST(PacketNames, NodeLineFollowsTheDoorTable) {
  EXPECT_EQ(NodeLineOf("KLUNE"), 32);
  EXPECT_EQ(NodeLineOf("varso"), 33);
  EXPECT_EQ(NodeLineOf("GRONTEL"), 44);
}

// Builds an argument list from string literals so each case can be written inline.
std::vector<std::string> Args(std::initializer_list<const char*> list) {
  return std::vector<std::string>(list.begin(), list.end());
}

// Only the required options are given. The door is upper-cased and the config named after it, the
// spool defaults to nightly inside the door folder, and the log to nightly.log inside the spool.
TEST(Options, ANodeCommandLineAndItsDefaults) {
  ParsedOptions p = ParseOptions(Args({"--door-dir", "/tmp", "--inbound", "/in", "--outbound",
                                       "/out", "--link", "21:1/100@fidonet", "--door", "klune"}));
  ASSERT_EQ(p.kind, ParsedOptions::Kind::kRun) << p.error;
  EXPECT_EQ(p.options.door, "KLUNE");
  EXPECT_EQ(p.options.config, "KLUNE.CFG");
  EXPECT_EQ(p.options.spool, "/tmp/nightly");
  EXPECT_EQ(p.options.log_file, "/tmp/nightly/nightly.log");
  EXPECT_EQ(p.options.max_rounds, 10);
  EXPECT_FALSE(p.options.hub);
  EXPECT_FALSE(p.options.log_named);
  EXPECT_EQ(p.options.main_zone, 21);  // the first link's
  EXPECT_EQ(p.options.settle_secs, 5);
}

// Giving --log sets log_named, which NightLog honours by writing through a link (see the named-log
// test below). A --scorlink path with a slash is made absolute against the starting folder, since
// SCORLINK is started after a change into the door folder.
TEST(Options, ZoneSettleLogAndAScorlinkPathFromWhereTheRunStarts) {
  ParsedOptions p = ParseOptions(Args({"--door-dir", "/tmp", "--inbound", "/in", "--outbound",
                                       "/out", "--link", "1:1/100", "--zone", "2", "--settle", "0",
                                       "--log", "/var/log/n.log", "--scorlink", "bin/scorlink"}));
  ASSERT_EQ(p.kind, ParsedOptions::Kind::kRun) << p.error;
  EXPECT_EQ(p.options.main_zone, 2);
  EXPECT_EQ(p.options.settle_secs, 0);
  EXPECT_TRUE(p.options.log_named);
  EXPECT_EQ(p.options.scorlink, (std::filesystem::current_path() / "bin/scorlink").string());
  // A bare name is looked up on PATH, as ever.
  p = ParseOptions(Args({"--door-dir", "/tmp", "--inbound", "/in", "--outbound", "/out", "--link",
                         "1:1/100", "--scorlink", "scorlink"}));
  EXPECT_EQ(p.options.scorlink, "scorlink");
}

// Each --member is split at its first two commas only, so an inbound path holding a comma stays
// whole; with --hub the links are the members' addresses in the order given.
TEST(Options, AHubNamesItsMembers) {
  ParsedOptions p = ParseOptions(
      Args({"--door-dir", "/tmp", "--inbound", "/in", "--outbound", "/out", "--hub", "--member",
            "101,21:1/101@fidonet,/in/101", "--member", "102,21:1/102,/in/a,b"}));
  ASSERT_EQ(p.kind, ParsedOptions::Kind::kRun) << p.error;
  ASSERT_EQ(p.options.members.size(), 2u);
  EXPECT_EQ(p.options.members[0].node, "101");
  EXPECT_EQ(p.options.members[0].address, "21:1/101@fidonet");
  EXPECT_EQ(p.options.members[0].inbound, "/in/101");
  EXPECT_EQ(p.options.members[1].inbound, "/in/a,b");
  EXPECT_EQ(p.options.links, Args({"21:1/101@fidonet", "21:1/102"}));
}

// Each wrong command line yields kind kError with the exact sentence the sysop sees. The door
// folder must exist, a member needs a three-character node and --hub, the zone must be 1 to 32767
// and the settle time 0 to 3600.
TEST(Options, WrongCommandLinesSayWhat) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {Args({"--inbound", "/in", "--outbound", "/o", "--link", "1:1/1"}), "--door-dir is required"},
      {Args({"--door-dir", "/tmp", "--outbound", "/o", "--link", "1:1/1"}),
       "--inbound is required"},
      {Args({"--door-dir", "/tmp", "--inbound", "/i", "--link", "1:1/1"}),
       "--outbound is required"},
      {Args({"--door-dir", "/tmp", "--inbound", "/i", "--outbound", "/o"}),
       "at least one --link is required"},
      {Args({"--door-dir", "/nonexistent-door", "--inbound", "/i", "--outbound", "/o", "--link",
             "1:1/1"}),
       "door folder /nonexistent-door does not exist"},
      {Args({"--door-dir", "/tmp", "--inbound", "/i", "--outbound", "/o", "--link", "1:1/1",
             "--max-rounds", "x"}),
       "--max-rounds needs a number"},
      {Args({"--door-dir", "/tmp", "--bogus"}), "unknown argument: --bogus"},
      {Args({"--door-dir"}), "--door-dir needs a value"},
      {Args({"--door-dir", "/tmp", "--inbound", "/i", "--outbound", "/o", "--hub", "--member",
             "1,21:1/1,/x"}),
       "--member needs NODE,ADDR,INBOUND with a 3-character NODE: 1,21:1/1,/x"},
      {Args({"--door-dir", "/tmp", "--inbound", "/i", "--outbound", "/o", "--member",
             "101,21:1/1,/x"}),
       "--member is for the hub (with --hub)"},
      {Args({"--door-dir", "/tmp", "--inbound", "/i", "--outbound", "/o", "--link", "1:1/1",
             "--zone", "0"}),
       "--zone needs a zone number (1 to 32767)"},
      {Args({"--door-dir", "/tmp", "--inbound", "/i", "--outbound", "/o", "--link", "1:1/1",
             "--settle", "-1"}),
       "--settle needs a number of seconds (0 to 3600)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    ParsedOptions p = ParseOptions(c.args);
    EXPECT_EQ(p.kind, ParsedOptions::Kind::kError);
    EXPECT_EQ(p.error, c.error);
  }
  EXPECT_EQ(ParseOptions(Args({"--help"})).kind, ParsedOptions::Kind::kHelp);
  EXPECT_EQ(ParseOptions(Args({"--version"})).kind, ParsedOptions::Kind::kVersion);
}

// Nights are counted in calendar days from a member's last seen date. A member never seen before
// is started at that night's date instead of being reported.
TEST(QuietMembers, AMemberWithoutAPacketForANightIsNamed) {
  std::vector<Member> members = {{"101", "21:1/101", "/in/101"}, {"102", "21:1/102", "/in/102"}};
  SeenDates seen;
  // The first night starts the count for both; 101 sends.
  EXPECT_TRUE(UpdateSeenDates(seen, members, {"101"}, "2027-01-30").empty());
  // The next night only 101 sends: 102 has been quiet one night.
  std::vector<QuietMember> quiet = UpdateSeenDates(seen, members, {"101"}, "2027-01-31");
  ASSERT_EQ(quiet.size(), 1u);
  EXPECT_EQ(quiet[0].member.node, "102");
  EXPECT_EQ(quiet[0].nights, 1);
  EXPECT_EQ(quiet[0].since, "2027-01-30");
  // Over a month end, and a second run the same day changes nothing for 101.
  quiet = UpdateSeenDates(seen, members, {}, "2027-02-02");
  ASSERT_EQ(quiet.size(), 2u);
  // 101 was last seen on 01-31 and 102 on 01-30, so two and three nights to 02-02, reported in the
  // members' order.
  EXPECT_EQ(quiet[0].nights, 2);
  EXPECT_EQ(quiet[1].nights, 3);
  // 102 comes back.
  quiet = UpdateSeenDates(seen, members, {"102"}, "2027-02-02");
  ASSERT_EQ(quiet.size(), 1u);
  EXPECT_EQ(quiet[0].member.node, "101");
  EXPECT_EQ(FormatSeenDates(seen), "101 2027-01-31\n102 2027-02-02\n");
  // Lines that are not a node and a real date, such as junk or month 13, are dropped when the
  // record is read back.
  EXPECT_EQ(ParseSeenDates("101 2027-01-31\n102 2027-02-02\njunk\n103 2027-13-01\n"),
            (SeenDates{{"101", "2027-01-31"}, {"102", "2027-02-02"}}));
}

// 2028 is a leap year, so February's end spans two days there; a date that cannot be read gives 0.
TEST(QuietMembers, DaysBetweenDates) {
  EXPECT_EQ(DaysBetween("2027-02-28", "2027-03-01"), 1);
  EXPECT_EQ(DaysBetween("2028-02-28", "2028-03-01"), 2);
  EXPECT_EQ(DaysBetween("2026-12-31", "2027-01-01"), 1);
  EXPECT_EQ(DaysBetween("bad", "2027-01-01"), 0);
}

// Every control character, line ends and escape included, becomes ?, so text from a packet or
// SCORLINK cannot begin a log line of its own; the result is also cut to the given length.
TEST(NightLogText, ControlCharactersCannotStartALine) {
  EXPECT_EQ(SafeLogText("TAKEN KLUNE0.1\nFAKE LINE\r\x1b[2J", 100),
            "TAKEN KLUNE0.1?FAKE LINE??[2J");
  EXPECT_EQ(SafeLogText(std::string(5000, 'x'), 1000).size(), 1000u);
}

// A trouble line belongs to the packet of the latest Imported: line, upper-cased. The time stamp
// and leading spaces go; trailing spaces stay. The BYPASSED notice, the FAR BBS line and the
// Created line are not trouble, so KLUNE0.104 gets no entry.
TEST(ScorlinkOutput, TroubleIsTiedToThePacketItIsAbout) {
  const std::string log =
      "03-05 03:00 Loaded: KLUNE.ISC\r\n"
      "03-05 03:00 Imported: KLUNE0.101\r\n"
      "03-05 03:00    Score data NOT for current month: BYPASSED\r\n"
      "03-05 03:00 KLUNE0.101: 96 Bytes Left Over After 3 Records - Packet Probably Cut Short\r\n"
      "03-05 03:00 Imported: klune0.102\r\n"
      "03-05 03:00 Unknown Header Doorname: DICE    \r\n"
      "03-05 03:00 Imported: KLUNE0.103\r\n"
      "03-05 03:00    Config File Entries Invalid - (1)KLUNE0.103 REJECTED\r\n"
      "03-05 03:00***** DELETED REJECTED FILE - STARTING OVER *****\r\n"
      "03-05 03:00 Imported: KLUNE0.104\r\n"
      "03-05 03:00       FAR BBS: Invalid BBS for this HUB\r\n"
      "03-05 03:00 Created New KLUNE.ISC\r\n";
  using Lines = std::vector<std::string>;
  const std::map<std::string, Lines> trouble = TroubleByPacket(log);
  EXPECT_EQ(trouble,
            (std::map<std::string, Lines>{
                {"KLUNE0.101",
                 {"KLUNE0.101: 96 Bytes Left Over After 3 Records - Packet Probably Cut Short"}},
                {"KLUNE0.102", {"Unknown Header Doorname: DICE    "}},
                {"KLUNE0.103",
                 {"Config File Entries Invalid - (1)KLUNE0.103 REJECTED",
                  "***** DELETED REJECTED FILE - STARTING OVER *****"}},
            }));
}

// Colour escapes are removed and the progress and completion lines dropped. The remaining lines
// are joined with ; and a screen with no trouble gives an empty text.
TEST(ScorlinkOutput, TheScreensTroubleLinesWithoutColours) {
  const std::string screen =
      "\x1b[2J\x1b[1;33mImporting: KLUNE0.100\r\n"
      "\x1b[0;31m1 packet set aside - see SCORLINK.LOG\r\n"
      "2 repeated log lines summed up in SCORLINK.LOG\r\n"
      " Inter-BBS Import/Export Completed Successfully \r\n";
  EXPECT_EQ(TroubleOnScreen(screen),
            "1 packet set aside - see SCORLINK.LOG;2 repeated log lines summed up in SCORLINK.LOG");
  EXPECT_EQ(TroubleOnScreen("Importing: KLUNE0.100\r\n"), "");
}

namespace fs = std::filesystem;

using testing_support::ReadFile;
using testing_support::WriteFile;

// Copying onto an existing name returns EEXIST and leaves that file's bytes alone, while a new
// name gets the source's bytes. Three entries with no leading ~ show no scratch file is left
// either way.
TEST(SpoolFiles, ANewFileNeverReplacesOneAndLeavesNoScratchBehind) {
  testing_support::TempDir dir;
  WriteFile(dir.path() / "source", "packet bytes");
  WriteFile(dir.path() / "taken", "already here");
  UniqueFd fd(open((dir.path() / "source").c_str(), O_RDONLY));
  ASSERT_GE(fd.get(), 0);
  EXPECT_EQ(CopyIntoNewFile(fd.get(), dir.path() / "taken", nullptr), EEXIST);
  EXPECT_EQ(ReadFile(dir.path() / "taken"), "already here");
  EXPECT_EQ(CopyIntoNewFile(fd.get(), dir.path() / "new", nullptr), 0);
  EXPECT_EQ(ReadFile(dir.path() / "new"), "packet bytes");
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    ++files;
    EXPECT_NE(e.path().filename().string()[0], '~') << e.path();
  }
  EXPECT_EQ(files, 3u);
}

// A file that cannot be made gives the errno of the step that failed, whatever errno held
// before the call.
TEST(SpoolFiles, AFileNotMadeSaysWhy) {
  testing_support::TempDir dir;
  WriteFile(dir.path() / "source", "packet bytes");
  WriteFile(dir.path() / "plain", "a file, not a folder");
  UniqueFd fd(open((dir.path() / "source").c_str(), O_RDONLY));
  ASSERT_GE(fd.get(), 0);
  struct Case {
    fs::path target;
    int err;
  } cases[] = {
      {dir.path() / "missing" / "seq", ENOENT},
      {dir.path() / "plain" / "seq", ENOTDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target.string());
    errno = EINTR;
    EXPECT_EQ(ReplaceDurably(c.target, "7\n"), c.err);
    errno = EINTR;
    EXPECT_EQ(CopyIntoNewFile(fd.get(), c.target, nullptr), c.err);
  }
  // The file standing where a folder was needed is left unchanged.
  EXPECT_EQ(ReadFile(dir.path() / "plain"), "a file, not a folder");
}

// Reading through a link fails with ELOOP. Replacing the counter puts a real file where the link
// was, so the file it pointed to keeps its bytes.
TEST(SpoolFiles, LinksAreNeitherReadNorWrittenThrough) {
  testing_support::TempDir dir;
  WriteFile(dir.path() / "elsewhere", "not yours");
  fs::create_symlink(dir.path() / "elsewhere", dir.path() / "seq");
  EXPECT_FALSE(ReadSmallFile(dir.path() / "seq", 100));
  EXPECT_EQ(errno, ELOOP);
  EXPECT_EQ(ReplaceDurably(dir.path() / "seq", "7\n"), 0);
  EXPECT_EQ(ReadFile(dir.path() / "elsewhere"), "not yours");
  EXPECT_FALSE(fs::is_symlink(dir.path() / "seq"));
  EXPECT_EQ(ReadFile(dir.path() / "seq"), "7\n");
  // A folder that is a link is set aside, as a link, and a real one made.
  fs::create_directory(dir.path() / "target");
  fs::create_directory_symlink(dir.path() / "target", dir.path() / "queue");
  std::string aside;
  // aside receives the name the link was moved to, and a real folder then stands at queue.
  EXPECT_TRUE(EnsureRealFolder(dir.path() / "queue", aside));
  EXPECT_EQ(aside, (dir.path() / "queue.refused").string());
  EXPECT_TRUE(fs::is_symlink(dir.path() / "queue.refused"));
  EXPECT_EQ(KindOf(dir.path() / "queue"), Kind::kFolder);
}

// A default log that is a link is renamed to .refused and a real log started with a REFUSED line;
// every line is echoed exactly as written to the file.
TEST(SpoolFiles, ALinkInPlaceOfTheLogIsSetAsideAndNamed) {
  testing_support::TempDir dir;
  WriteFile(dir.path() / "elsewhere", "not yours");
  fs::create_symlink(dir.path() / "elsewhere", dir.path() / "nightly.log");
  std::ostringstream echo;
  {
    NightLog log(dir.path() / "nightly.log", echo);
    log.Line("START test");
  }
  EXPECT_EQ(ReadFile(dir.path() / "elsewhere"), "not yours");
  EXPECT_TRUE(fs::is_symlink(dir.path() / "nightly.log.refused"));
  const std::string written = ReadFile(dir.path() / "nightly.log");
  EXPECT_NE(written.find(" REFUSED the log "), std::string::npos) << written;
  EXPECT_NE(written.find(" START test\n"), std::string::npos) << written;
  EXPECT_EQ(echo.str(), written);
}

// WhatIsThere puts into words what stands at a path; for a link it also names the target and what
// stands there, even when nothing does.
TEST(SpoolFiles, WhatStandsWhereAFolderShouldBe) {
  testing_support::TempDir dir;
  WriteFile(dir.path() / "file", "x");
  fs::create_directory(dir.path() / "folder");
  fs::create_symlink(dir.path() / "gone", dir.path() / "dangling");
  fs::create_symlink(dir.path() / "file", dir.path() / "to-file");
  fs::create_directory_symlink(dir.path() / "folder", dir.path() / "to-folder");
  EXPECT_EQ(WhatIsThere(dir.path() / "none"), "does not exist");
  EXPECT_EQ(WhatIsThere(dir.path() / "file"), "is a file, not a folder");
  EXPECT_EQ(WhatIsThere(dir.path() / "folder"), "is a folder");
  EXPECT_EQ(WhatIsThere(dir.path() / "dangling"),
            "is a symbolic link to " + (dir.path() / "gone").string() + ", which does not exist");
  EXPECT_EQ(WhatIsThere(dir.path() / "to-file"), "is a symbolic link to " +
                                                     (dir.path() / "file").string() +
                                                     ", which is a file, not a folder");
  EXPECT_EQ(WhatIsThere(dir.path() / "to-folder"),
            "is a symbolic link to " + (dir.path() / "folder").string() + ", which is a folder");
}

// A named log is appended to through its link, keeping earlier content at its start, and is
// neither set aside nor renamed.
TEST(SpoolFiles, ALogTheSysopNamesIsWrittenThroughItsLinkAndNeverRenamed) {
  testing_support::TempDir dir;
  WriteFile(dir.path() / "elsewhere", "earlier\n");
  fs::create_symlink(dir.path() / "elsewhere", dir.path() / "named.log");
  std::ostringstream echo;
  {
    NightLog log(dir.path() / "named.log", echo, /*named=*/true);
    EXPECT_FALSE(log.Refused());
    log.Line("START test");
    log.Rotate();  // small: nothing to do
  }
  EXPECT_TRUE(fs::is_symlink(dir.path() / "named.log"));
  EXPECT_FALSE(fs::exists(dir.path() / "named.log.refused"));
  const std::string written = ReadFile(dir.path() / "elsewhere");
  EXPECT_EQ(written.rfind("earlier\n", 0), 0u) << written;
  EXPECT_NE(written.find(" START test\n"), std::string::npos) << written;
  // A folder cannot hold a log: refused, left as it is.
  fs::create_directory(dir.path() / "folder.log");
  std::ostringstream echo2;
  // A folder in the log's place is refused: Refused() turns true, the error goes to the echo
  // stream and the folder stays as it was.
  NightLog refused(dir.path() / "folder.log", echo2, /*named=*/true);
  EXPECT_TRUE(refused.Refused());
  EXPECT_NE(echo2.str().find("ERROR the log " + (dir.path() / "folder.log").string() +
                             " cannot be written (a folder)"),
            std::string::npos)
      << echo2.str();
  EXPECT_EQ(KindOf(dir.path() / "folder.log"), Kind::kFolder);
}

}  // namespace
}  // namespace nightly
