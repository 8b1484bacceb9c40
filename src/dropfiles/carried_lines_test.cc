// What a text drop file goes back as: every line the call did not change byte for byte as the
// BBS wrote it (blanks, empty lines, lower-case yes/no, numbers in any form, dates in the BBS's
// own form, line ends, whatever follows the last line read), and as many lines as were read;
// the lines the call changed (minutes left, minutes used, the level the sysop changed, ANSI
// the door found) as the format writes them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "dropfiles/drop_file_io.h"
#include "dropfiles/drop_file_test_util.h"
#include "dropfiles/session_setup.h"
#include "dropfiles/text_drop_files.h"

namespace dropfiles {
namespace {

// DOOR.SYS as odd BBSes write it: 52 lines, lines 33 and 34 empty (Magicka), 32768 files a day
// on line 46, blanks around values, yes/no in lower case, dates with the full year.
const std::vector<std::string> kOddDoorSys = {"COM1:",
                                              "38400",
                                              " 8",
                                              "1 ",
                                              "38400",
                                              "y",
                                              "n",
                                              " Y",
                                              "N ",
                                              "JOHN  Q PUBLIC ",
                                              " SPRINGFIELD, IL",
                                              "217-555-1234",
                                              "",
                                              "SECRET",
                                              " 110 ",
                                              " 7 ",
                                              "12/04/1993",
                                              "2700",
                                              "45",
                                              "gr",
                                              "024",
                                              "y",
                                              "1,2,3",
                                              "  7",
                                              "12/31/1999",
                                              "42",
                                              "Z",
                                              "+12",
                                              "34.0",
                                              "120",
                                              "2048",
                                              "07/04/1970",
                                              "",
                                              "",
                                              "SYSOP SAM",
                                              "JQP",
                                              "02:30",
                                              "y",
                                              "N",
                                              "y",
                                              "15",
                                              "30",
                                              "12/01/1993",
                                              "10:15 ",
                                              "09:45",
                                              "32768",
                                              "3",
                                              "512",
                                              "2147483648",
                                              "A COMMENT  HERE  ",
                                              "-1",
                                              "text"};

struct Row {
  const char* name;  // as the BBS names the file
  std::vector<std::string> lines;
  std::vector<std::string> ends;  // each line's end; CR LF for those not given
  std::string rest;               // bytes after the last line the reader takes
  int new_level;                  // the level the sysop sets during the call (0: none)
  // The lines the call changes, as the format writes them; every other line goes back as read.
  std::map<size_t, std::string> changed;
  std::map<size_t, std::string> changed_without_sysop;  // the same call, level left alone
};

std::vector<Row> Rows() {
  return {
      {"door.sys", kOddDoorSys, {}, "", 120, {{15, "120"}, {19, "38"}}, {{19, "38"}}},
      {"callinfo.bbs",
       {"JANE DOE",
        "9600",
        " PORTLAND, OR",
        "80 ",
        "60",
        "color",
        "PASSW0RD",
        "12",
        "14",
        "",
        "09:50",
        "1,5,9",
        "02",
        "5000",
        "300",
        "99999",
        "503-555-0000",
        "12/04/1993",
        "n",
        "X",
        "11-30-93",
        "222",
        "23",
        " L24 ",
        "25",
        "26",
        "",
        "REMOTE",
        "COM1",
        "01/02/1960",
        "38400",
        "",
        "MNP5/V42",
        "L34",
        "",
        "L36 "},
       // WWIV writes CALLINFO.BBS with mixed line ends.
       {"\r\n", "\n", "\r\n", "\n", "\r\n", "\n", "\r\n", "\n", "\r\n", "\n", "\r\n", "\n",
        "\r\n", "\n", "\r\n", "\n", "\r\n", "\n", "\r\n", "\n", "\r\n", "\n", "\r\n", "\n",
        "\r\n", "\n", "\r\n", "\n", "\r\n", "\n", "\r\n", "\n", "\r\n", "\n", "\r\n", "\n"},
       "",
       90,
       {{4, "90"}, {5, "53"}, {9, "42"}},
       {{5, "53"}, {9, "42"}}},
      {"dorinfo1.def",
       {" THE CASTLE BBS ", "SAM", "SYSOP", "COM16", "19200 BAUD,N,8,1", " 0", "JANE", "SMITH ",
        "AUSTIN, TX", "1", "95", "50", ""},
       std::vector<std::string>(13, "\n"),
       "AN EXTRA LINE\n\x1a",
       100,
       {{11, " 100"}, {12, " 43"}},
       {{12, " 43"}}},
      {"sfdoors.dat",
       {"17 ",  "JOHN DOE", "PWD",   "",         "2400",       "1",     "75",    "888", " L9",
        "true", "50",       "6",     "7",        "90",         "34200", " 1600", "L17", "",
        "L19",  "L20",      "false", "L22",      "L23",        "5",     "2525",  "26",  "2700",
        "280",  "2900",     "3000",  "555-1212", "DALLAS, TX", ""},
       {},
       "",
       60,
       {{7, "68"}, {11, "60"}},
       {{7, "68"}}},
      {"userinfo.dat",
       {"JOHN Q PUBLIC", "14400 ", "UI3", "", "y", "10:05", " UI7", "55", "UI9", "010", "11", "",
        "+13", "UI14", "JQ", "UI16", "99999999999", "1800", " 12-15-93 "},
       {},
       "",
       120,
       {{8, "48"}},
       {{8, "48"}}},
      {"tribbs.sys",
       {"5", "ALICE WONDER  ", "RABBIT", " 60", " Y ", "n", "40", "555-0001", "WONDERLAND",
        "05/04/62", "02", "1", "14400", "38400", "L15 ", "y", " TRI BBS ", " HATTER MAD "},
       {},
       "",
       70,
       // Line 6: the caller's terminal answered the door's ANSI check.
       {{4, "70"}, {6, "Y"}, {7, "33"}},
       {{6, "Y"}, {7, "33"}}},
  };
}

std::string Bytes(const Row& row) {
  std::string out;
  for (size_t i = 0; i < row.lines.size(); ++i)
    out += row.lines[i] + (i < row.ends.size() ? row.ends[i] : std::string("\r\n"));
  return out + row.rest;
}

TEST(CarriedLinesTest, EveryKindEveryLineCarriedByteForByteOrWrittenAsChanged) {
  for (const Row& row : Rows()) {
    for (const bool sysop_changes_level : {true, false}) {
      SCOPED_TRACE(std::string(row.name) + (sysop_changes_level ? ", level changed" : ""));
      TempDir dir;
      RecordingUi ui;
      const std::string original = Bytes(row);
      dir.Write(row.name, original);
      if (std::string(row.name) == "userinfo.dat") {
        WriteFile(dir / "door.sys", JoinLines(kOddDoorSys));
      }
      SessionInfo info;
      info.DropFilePath = dir.Upper(row.name);
      ReadDropFile(info, DropFileContext{ui, At(10, 20), "", {}});
      FinishSessionInfo(info);
      // 12 minutes in the door, 5 given by the sysop, the door's ANSI check answered.
      SimulateSession(info, 12, 5, sysop_changes_level ? row.new_level : info.SecurityLevel,
                      At(10, 32));
      info.AnsiTerminal = -1;
      EXPECT_FALSE(WriteBackDropFile(info, WriteBackContext{ui, At(10, 32), -5}));

      const std::map<size_t, std::string>& changed =
          sysop_changes_level ? row.changed : row.changed_without_sysop;
      const FileLines written = SplitFileLines(ReadFile(dir / row.name), 1000);
      const FileLines read = SplitFileLines(original, row.lines.size());
      ASSERT_EQ(written.lines.size(),
                read.lines.size() + SplitFileLines(read.rest, 1000).lines.size());
      for (size_t n = 1; n <= row.lines.size(); ++n) {
        SCOPED_TRACE("line " + std::to_string(n));
        auto it = changed.find(n);
        EXPECT_EQ(written.lines[n - 1], it == changed.end() ? row.lines[n - 1] : it->second);
        EXPECT_EQ(written.ends[n - 1], read.ends[n - 1]);
      }
      // The whole file: the same bytes but for the changed lines.
      Row expected = row;
      for (const auto& [n, text] : changed) expected.lines[n - 1] = text;
      EXPECT_EQ(ReadFile(dir / row.name), Bytes(expected));
      if (std::string(row.name) == "userinfo.dat") {
        EXPECT_EQ(ReadFile(dir / "door.sys"), JoinLines(kOddDoorSys));
      }
    }
  }
}

}  // namespace
}  // namespace dropfiles
