// The real klune program with drop files whose numeric lines hold what a BBS's own fields hold
// (Magicka writes 32768 files a day into DOOR.SYS) or what no field holds: the caller plays
// all the same, and the lines the door only carries go back to the BBS as it wrote them.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "klune/socket_door_test_util.h"

namespace {

using klune::DoorSysLines;
using klune::PlayOneRoll;
using klune::SocketDoor;
using klune::WriteKluneConfig;
using testing_support::TempDir;

std::string Joined(const std::vector<std::string>& lines, const std::string& end) {
  std::string out;
  for (const std::string& line : lines) out += line + end;
  return out;
}

struct Kind {
  std::string file;                // the drop file's name in the node folder
  std::vector<std::string> lines;  // as the BBS writes them
  std::vector<size_t> carried;     // numeric lines the door only carries
  std::vector<size_t> changed;     // lines the door writes anew (minutes left, minutes used)
  bool written_back = true;
};

std::vector<Kind> Kinds() {
  std::vector<std::string> sf = {"17",    "JOHN DOE", "PWD",        "JOHN", "2400", "1",
                                 "45",    "888",      "L9",         "TRUE", "50",   "6",
                                 "7",     "90",       "34200",      "1600", "L17",  "L18",
                                 "L19",   "L20",      "TRUE",       "L22",  "L23",  "1",
                                 "2525",  "26",       "2700",       "280",  "2900", "3000",
                                 "555-1212", "DALLAS, TX"};
  return {
      {"door.sys", DoorSysLines(45),
       {3, 4, 15, 16, 21, 26, 28, 29, 30, 31, 41, 42, 46, 47, 48, 49, 51, 52}, {19}},
      {"callinfo.bbs",
       {"JANE DOE", "3",     "PORTLAND, OR", "80",     "45",       "COLOR", "PASSW0RD", "12",
        "5",        "L10",   "11:55",        "1,5,9",  "2",        "5000",  "300",      "1616",
        "503-555",  "12/04/93", "N",         "X",      "11-30-93", "222",   "23",       "L24",
        "25",       "26",    "L27",          "REMOTE", "COM1",     "01-02-60", "38400", "L32",
        "MNP5/V42", "L34",   "1",            "L36"},
       {4, 8, 13, 14, 15, 16, 22, 23, 25, 26, 35}, {5, 9}},
      {"dorinfo1.def",
       {"THE CASTLE BBS", "SAM", "SYSOP", "COM1", "19200 BAUD,N,8,1", "0", "JANE", "SMITH",
        "AUSTIN, TX", "1", "100", "45"},
       {11}, {12}},
      {"sfdoors.dat", sf, {1, 6, 8, 11, 12, 13, 14, 15, 16, 24, 25, 26, 27, 28, 29, 30}, {7}},
      {"tribbs.sys",
       {"5", "ALICE WONDER", "RABBIT", "60", "Y", "Y", "45", "555-0001", "WONDERLAND",
        "05/04/62", "1", "1", "14400", "38400", "L15", "Y", "TRI BBS", "HATTER MAD"},
       {1, 4, 11, 12}, {7}},
      {"userinfo.dat",
       {"JOHN DOE", "38400", "L3", "L4", "Y", "11:55", "L7", "45", "L9", "3", "11", "L12", "13",
        "L14", "JD", "L16", "17", "18", "12-01-93"},
       {10, 11, 13, 17, 18}, {8}},
      {"door32.sys",
       {"0", "-1", "38400", "Test BBS 1.0", "12", "DOOR THIRTYTWO", "D32", "60", "45", "1", "1"},
       {1, 2, 5, 8, 11}, {9}, false},
  };
}

struct DoorRun {
  int code = -1;
  std::string written;  // the drop file after the door
  std::string log;      // HATCHW.ERR
  bool played = false;
};

// One node whose drop file is `kind` with `set` lines replaced, with `end` line ends; the
// caller on standard input/output plays one roll.
DoorRun PlayWith(const Kind& kind, const std::map<size_t, std::string>& set, const std::string& end,
             std::string* original = nullptr) {
  TempDir dir;
  std::vector<std::string> lines = kind.lines;
  for (const auto& [n, text] : set) lines[n - 1] = text;
  const std::string bytes = Joined(lines, end);
  dir.Write("node1/" + kind.file, bytes);
  if (kind.file == "userinfo.dat") {
    std::vector<std::string> door_sys = DoorSysLines(45);
    for (size_t n : {3, 4, 15, 16, 21, 26, 28, 29, 30, 31, 41, 42, 46, 47, 48, 49, 51, 52})
      door_sys[n - 1] = set.empty() ? door_sys[n - 1] : set.begin()->second;
    dir.Write("node1/door.sys", Joined(door_sys, end));
  }
  if (original) *original = bytes;
  WriteKluneConfig(dir, dropfiles::UpperCase((dir.path() / "node1" / kind.file).string()));
  SocketDoor door({dir.path(), {"KLUNE.CFG", "/FD", "--cp437"},
                   testing_support::FakeTimeEnv("2026-03-02 12:00:05"), 5, false, true});
  DoorRun run;
  run.code = PlayOneRoll(door);
  run.played = door.terminal().Contains("Thank you for using KLUNE") &&
               dir.Read("KLUNE.USR").size() > 0;

  run.written = dir.Read("node1/" + kind.file);
  run.log = dir.Read("HATCHW.ERR");
  return run;
}

// The lines of `bytes` split at `end`.
std::vector<std::string> Split(const std::string& bytes, const std::string& end) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t at = bytes.find(end); at != std::string::npos; at = bytes.find(end, from)) {
    lines.push_back(bytes.substr(from, at - from));
    from = at + end.size();
  }
  if (from < bytes.size()) lines.push_back(bytes.substr(from));
  return lines;
}

// What a line the door only carries goes back as: byte for byte as read (DORINFOx.DEF line 11
// without a blank put before it, an empty CALLINFO.BBS line 35 empty).
std::string Expected(const Kind&, size_t, const std::string& value) { return value; }

void CheckKind(const Kind& kind) {
  for (const std::string value :
       {"32767", "32768", "65535", "2147483648", "-1", "", "text"}) {
    SCOPED_TRACE(kind.file + ", every numeric line carried = \"" + value + "\"");
    std::map<size_t, std::string> set;
    for (size_t n : kind.carried) set[n] = value;
    std::string original;
    const DoorRun run = PlayWith(kind, set, "\r\n", &original);
    EXPECT_EQ(run.code, 0);
    EXPECT_TRUE(run.played);
    EXPECT_EQ(run.log, "");
    if (!kind.written_back) {
      EXPECT_EQ(run.written, original);
      continue;
    }
    std::vector<std::string> expected = Split(original, "\r\n");
    const std::vector<std::string> written = Split(run.written, "\r\n");
    ASSERT_EQ(written.size(), expected.size()) << run.written;
    for (size_t n : kind.carried) expected[n - 1] = Expected(kind, n, value);
    for (size_t n = 1; n <= expected.size(); ++n) {
      if (std::find(kind.changed.begin(), kind.changed.end(), n) != kind.changed.end()) continue;
      EXPECT_EQ(written[n - 1], expected[n - 1]) << "line " << n;
    }
  }
  // The minutes left beyond their 16-bit field: limited, and the caller plays.
  for (const std::string value : {"32768", "2147483648"}) {
    SCOPED_TRACE(kind.file + ", minutes left = " + value);
    const DoorRun run = PlayWith(kind, {{kind.changed.front(), value}}, "\r\n");
    EXPECT_EQ(run.code, 0);
    EXPECT_TRUE(run.played);
    EXPECT_EQ(run.log, "");
    // Written back as the 16-bit limit, less the minute the short call may have used.
    if (kind.written_back) {
      const std::vector<std::string> written = Split(run.written, "\r\n");
      ASSERT_GE(written.size(), kind.changed.front()) << run.written;
      const std::string left = written[kind.changed.front() - 1];
      EXPECT_TRUE(left.ends_with("32767") || left.ends_with("32766")) << left;
      EXPECT_EQ(left.find_first_not_of(' '), left.size() - 5) << left;
    }
  }
}

TEST(DropFileNumbers, DoorSys) { CheckKind(Kinds()[0]); }
TEST(DropFileNumbers, CallInfoBbs) { CheckKind(Kinds()[1]); }
TEST(DropFileNumbers, DorinfoDef) { CheckKind(Kinds()[2]); }
TEST(DropFileNumbers, SfDoorsDat) { CheckKind(Kinds()[3]); }
TEST(DropFileNumbers, TriBbsSys) { CheckKind(Kinds()[4]); }
TEST(DropFileNumbers, UserInfoDat) { CheckKind(Kinds()[5]); }
TEST(DropFileNumbers, Door32Sys) { CheckKind(Kinds()[6]); }

// The DOOR.SYS Magicka writes (files per day 32768 on line 46), and the LF-only DOOR.SYS
// Synchronet and WWIV write: each comes back byte for byte as it was, but for the minutes
// left, which the caller did not use up.
TEST(DropFileNumbers, MagickaAndLfOnlyDoorSysComeBackAsTheyWere) {
  const Kind door_sys = Kinds()[0];
  const struct {
    const char* name;
    std::map<size_t, std::string> set;
    std::string end;
  } cases[] = {{"Magicka, CR LF", {{46, "32768"}}, "\r\n"},
               {"LF only", {}, "\n"},
               {"Magicka, LF only", {{46, "32768"}}, "\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string original;
    const DoorRun run = PlayWith(door_sys, c.set, c.end, &original);
    EXPECT_EQ(run.code, 0);
    EXPECT_TRUE(run.played);
    EXPECT_EQ(run.log, "");
    EXPECT_EQ(run.written, original);
  }
}

}  // namespace
