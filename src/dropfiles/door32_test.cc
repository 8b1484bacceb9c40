// DOOR32.SYS as Linux BBS hosts write it, quirks included, read into the session record; the
// file is left as the BBS wrote it at exit.
#include <gtest/gtest.h>

#include "dropfiles/drop_file_io.h"
#include "dropfiles/drop_file_kind.h"
#include "dropfiles/drop_file_test_util.h"
#include "dropfiles/session_setup.h"
#include "dropfiles/text_drop_files.h"
#include "platform/errors.h"

namespace dropfiles {
namespace {

struct Expected {
  int comm_type;
  int handle;
  std::string connect_baud;
  int local_mode;
  std::string caller;
  std::string alias;
  int security;
  int minutes;
  int ansi;
  int node;
  int record;
};

struct Host {
  const char* name;
  std::string bytes;
  Expected expected;
};

TEST(Door32Sys, WhatRealHostsWriteReadsIntoTheSessionRecord) {
  const Host hosts[] = {
      // A stdio door on a pty: comm type "local", no handle; LF-only lines.
      {"Synchronet, stdio",
       "0\n-1\n38400\nSynchronet BBS 3.20a\n12\nJane Doe\nJaneD\n60\n45\n1\n3\n",
       {0, -1, "LOCAL", 1, "Jane Doe", "JaneD", 60, 45, -1, 3, 12}},
      // A socket door: the inherited loopback socket.
      {"Synchronet, socket",
       "2\n7\n115200\nSynchronet BBS 3.20a\n12\nJane Doe\nJaneD\n60\n45\n1\n3\n",
       {2, 7, "115200", 0, "Jane Doe", "JaneD", 60, 45, -1, 3, 12}},
      // Always telnet and -1, a fixed 546 minutes, CR LF.
      {"ENiGMA",
       "2\r\n-1\r\n0\r\nENiGMA-BBS 0.0.14\r\n3\r\nBob Smith\r\nbob\r\n10\r\n546\r\n1\r\n2\r\n",
       {2, -1, "0", 0, "Bob Smith", "bob", 10, 546, -1, 2, 3}},
      // Seconds on line 9 (25 minutes), LF-only, lower-case name on disk.
      {"WWIV",
       "0\n0\n38400\nWWIV 5.7.2\n1\nSYSOP\nSYSOP\n255\n1500\n1\n1\n",
       {0, 0, "LOCAL", 1, "SYSOP", "SYSOP", 255, 25, -1, 1, 1}},
      // A trailing blank line and extra lines after line 11.
      {"Mystic",
       "2\r\n5\r\n38400\r\nMystic BBS 1.12 A48\r\n44\r\nAnn "
       "Lee\r\nAnnie\r\n20\r\n60\r\n1\r\n4\r\n\r\nEXTRA\r\nMORE\r\n",
       {2, 5, "38400", 0, "Ann Lee", "Annie", 20, 60, -1, 4, 44}},
      // Seconds from a host that is not WWIV: far above a day's minutes.
      {"Magicka",
       "2\r\n4\r\n38400\r\nMagicka BBS\r\n7\r\nTom\r\nTommy\r\n30\r\n7200\r\n0\r\n9\r\n",
       {2, 4, "38400", 0, "Tom", "Tommy", 30, 120, 0, 9, 7}},
      // Blank real name: the alias is the caller; a handle that is no number; huge numbers.
      {"odd values",
       "2\nabc\n\nX\n99999999\n\nHandle\n4000000000\n99999999\n4\n0\n",
       {2, -1, "38400", 0, "Handle", "Handle", 1 << 30, 1440, -1, 1, 99999999}},
  };
  for (const Host& h : hosts) {
    SCOPED_TRACE(h.name);
    TempDir dir;
    WriteFile(dir / "door32.sys", h.bytes);
    RecordingUi ui;
    SessionInfo info;
    info.DropFilePath = dir.Upper("DOOR32.SYS");
    ReadDropFile(info, DropFileContext{ui, At(10, 30), "", {}});
    FinishSessionInfo(info);
    const Expected& e = h.expected;
    EXPECT_EQ(info.DropFileKind, kKindDoor32);
    EXPECT_EQ(info.CommType, e.comm_type);
    EXPECT_EQ(info.CommHandle, e.handle);
    EXPECT_EQ(info.ConnectBaud, e.connect_baud);
    EXPECT_EQ(info.LocalMode, e.local_mode);
    EXPECT_EQ(info.CallerName, e.caller);
    EXPECT_EQ(info.AliasName, e.alias);
    EXPECT_EQ(info.SecurityLevel, e.security);
    EXPECT_EQ(info.TimeLeftMinutes, e.minutes);
    EXPECT_EQ(info.AnsiTerminal, e.ansi);
    EXPECT_EQ(info.NodeNumber, e.node);
    EXPECT_EQ(info.UserRecordNumber, e.record);
    EXPECT_EQ(info.SysopCaller, e.record == 1 ? 1 : 0);
    EXPECT_EQ(info.LogonTime, "10:30");
    EXPECT_EQ(info.ResolvedDropFilePath, dir / "door32.sys");
    EXPECT_TRUE(ui.shown.empty());

    // At exit the file stays exactly as the BBS wrote it.
    info.MinutesLeftNow = 3;
    EXPECT_FALSE(WriteBackDropFile(info, WriteBackContext{ui, At(10, 50), 0}).has_value());
    EXPECT_EQ(ReadFile(dir / "door32.sys"), h.bytes);
    EXPECT_TRUE(ui.shown.empty());
  }
}

TEST(Door32Sys, ChosenByTheNameAtTheEndOfThePathInAnyCase) {
  EXPECT_EQ(ChooseDropFileKind("/bbs/node1/door32.sys"), kKindDoor32);
  EXPECT_EQ(ChooseDropFileKind("/BBS/NODE1/DOOR32.SYS"), kKindDoor32);
  EXPECT_EQ(ChooseDropFileKind("/bbs/door32.sys/DOOR.SYS"), kKindDoorSys);
  EXPECT_EQ(ChooseDropFileKind("/bbs/DOOR32.SYSX"), kKindUnknown);
}

TEST(Door32Sys, MinutesLeftLine) {
  EXPECT_EQ(Door32MinutesLeft("45", "Synchronet"), 45);
  EXPECT_EQ(Door32MinutesLeft("1440", "Synchronet"), 1440);
  EXPECT_EQ(Door32MinutesLeft("1441", "Synchronet"), 24);  // seconds
  EXPECT_EQ(Door32MinutesLeft("600", "wwiv 5.7"), 10);     // WWIV always writes seconds
  EXPECT_EQ(Door32MinutesLeft("-5", "Envy"), 0);
  EXPECT_EQ(Door32MinutesLeft("", "Envy"), 0);
  EXPECT_EQ(Door32MinutesLeft("255", "Envy"), 255);
}

// A DOOR32.SYS that gives no caller name (cut short before line 6, or blank names) would add a
// nameless player: it is refused with its reader's line and left as the BBS wrote it.
TEST(Door32Sys, NamelessFileIsRefusedAndLeftUntouched) {
  for (const char* bytes : {"", "2\n6\n9600", "2\n6\n9600\nBBS\n3\n \n\n10\n45\n1\n1\n"}) {
    SCOPED_TRACE(bytes);
    TempDir dir;
    WriteFile(dir / "DOOR32.SYS", bytes);
    RecordingUi ui;
    SessionInfo info;
    info.DropFilePath = dir.Upper("DOOR32.SYS");
    try {
      ReadDropFile(info, DropFileContext{ui, At(10, 30), "", {}});
      ADD_FAILURE() << "read without a caller name";
    } catch (const platform::RuntimeError& e) {
      EXPECT_EQ(e.code(), 5);
      EXPECT_EQ(e.line(), kLabelDoor32);
    }
    EXPECT_EQ(ReadFile(dir / "DOOR32.SYS"), bytes);
  }
}

TEST(Door32Sys, MissingFileIsTheUsualMissingDropFile) {
  TempDir dir;
  RecordingUi ui;
  SessionInfo info;
  info.DropFilePath = dir.Upper("DOOR32.SYS");
  EXPECT_THROW(ReadDropFile(info, DropFileContext{ui, At(10, 30), "", {}}), platform::RuntimeError);
  EXPECT_EQ(ui.shown, std::vector<std::string>{"missing"});
}

}  // namespace
}  // namespace dropfiles
