// The real klune program started by a BBS whose set-up is wrong: every failure before play
// leaves one line in HATCHW.ERR and one on standard error (unless standard error is the
// caller's line), and the drop file the door refused stays exactly as the BBS wrote it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dropfiles/conversions.h"
#include "klune/bbs_node_test_util.h"
#include "testing/fast_fake_time.h"

namespace {

using klune::BbsNode;
using klune::DoorSysLines;
using klune::kKlune;
using testing_support::FakeTimeEnv;
using testing_support::FastFakeTimeEnv;
using testing_support::JoinLines;
using testing_support::PtyProcess;

// KLUNE.CFG of `node` with its first line (the drop file) replaced by `drop_file`.
void SetDropFileLine(const BbsNode& node, const std::string& drop_file) {
  std::vector<std::string> lines =
      dropfiles::SplitLinesUnpadded(node.dir().Read("KLUNE.CFG"), 1000, false);
  lines[0] = drop_file;
  node.dir().Write("KLUNE.CFG", JoinLines(lines));
}

TEST(StartupFailure, EachIsLoggedAndShownOnStandardErrorAndTheDropFileIsLeftAsItWas) {
  const std::string door_sys = JoinLines(DoorSysLines(45));
  std::vector<std::string> nameless = DoorSysLines(45);
  nameless[9] = "   ";
  std::vector<std::string> long_line = DoorSysLines(45);
  long_line[49] = std::string(2 << 20, 'C');  // 2 MiB in the comment line
  const struct Case {
    const char* name;
    std::vector<std::string> args;
    std::function<void(const BbsNode&)> set_up;
    std::string logged;  // the start of the line in HATCHW.ERR
    int exit_code = 0;   // every call ends with 0
    // The second line of a failure on a file: whose it is (or its folder's), as whom the door ran.
    std::string second = "";
  } cases[] = {
      {"configuration file missing", {"NOSUCH.CFG", "/FD"}, [](const BbsNode&) {},
       "Hatchway: ERROR #  53  in Line 10 ", 0, "Hatchway: NOSUCH.CFG is not there; its folder /"},
      {"drop-file name not known", {"KLUNE.CFG", "/FD"},
       [](const BbsNode& node) { SetDropFileLine(node, "/BBS/NODE1/EXITINFO.BBS"); },
       "Hatchway: ERROR #  64  in Line 11 "},
      {"drop file missing",
       {"KLUNE.CFG", "/FD"},
       [](const BbsNode& node) { std::filesystem::remove(node.dir().path() / "node1/door.sys"); },
       "Hatchway: ERROR #  53  in Line 30 "},
      {"drop file empty",
       {"KLUNE.CFG", "/FD"},
       [](const BbsNode& node) { node.dir().Write("node1/door.sys", ""); },
       "Hatchway: ERROR #  62  in Line 30 "},
      {"drop file cut after 12 lines",
       {"KLUNE.CFG", "/FD"},
       [](const BbsNode& node) {
         std::vector<std::string> lines = DoorSysLines(45);
         lines.resize(12);
         node.dir().Write("node1/door.sys", JoinLines(lines));
       },
       "Hatchway: ERROR #  62  in Line 30 "},
      {"blank caller name",
       {"KLUNE.CFG", "/FD"},
       [nameless](const BbsNode& node) { node.dir().Write("node1/door.sys", JoinLines(nameless)); },
       "Hatchway: ERROR #  5  in Line 30 "},
      {"a line longer than the door reads",
       {"KLUNE.CFG", "/FD"},
       [long_line](const BbsNode& node) {
         node.dir().Write("node1/door.sys", JoinLines(long_line));
       },
       "Hatchway: ERROR #  50  in Line 30 "},
  };
  for (const Case& c : cases) {
    for (bool stderr_is_caller : {false, true}) {
      SCOPED_TRACE(std::string(c.name) +
                   (stderr_is_caller ? ", stderr on the caller's socket" : ""));
      BbsNode node(45);
      c.set_up(node);
      const std::string before = node.dir().Read("node1/door.sys");
      // The door's pause after an error passes on a clock ten times as fast.
      PtyProcess::Options options{kKlune, c.args, node.dir().path(),
                                  FastFakeTimeEnv("2026-03-02 12:00:05", 10), true};
      options.stderr_to_caller = stderr_is_caller;
      PtyProcess door(options);
      EXPECT_EQ(door.WaitExit(15000), c.exit_code);
      const std::string log = node.dir().Read("HATCHW.ERR");
      EXPECT_EQ(log.substr(0, c.logged.size()), c.logged) << log;
      // One line, and a second naming the file when the failure was on one.
      EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), c.second.empty() ? 1 : 2) << log;
      if (!c.second.empty()) {
        const std::string second = log.substr(log.find('\n') + 1);
        EXPECT_EQ(second.substr(0, c.second.size()), c.second) << log;
        EXPECT_NE(second.find(". Run klune-sysop check in this folder for the fix.\r\n"),
                  std::string::npos)
            << log;
      }
      const std::string on_stderr = "klune: " + c.logged;
      if (stderr_is_caller) {
        // The caller never sees the sysop's messages.
        EXPECT_EQ(door.caller_output().find("klune:"), std::string::npos);
        EXPECT_EQ(door.console_output().find("klune:"), std::string::npos);
      } else {
        EXPECT_NE(door.console_output().find(on_stderr), std::string::npos)
            << door.console_output();
      }
      EXPECT_EQ(node.dir().Read("node1/door.sys"), before);
    }
  }
}

// A command line the door cannot run is no call: the usage and what was wrong on standard
// error (never on the caller's line), exit code 2, and no file read or written, not even
// HATCHW.ERR.
TEST(StartupFailure, ACommandLineTheDoorCannotRunWritesNoFileAndEndsWithTwo) {
  const struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string said;  // on standard error after "klune: "
  } cases[] = {
      {"no words at all", {}, "no configuration file named"},
      {"switches but no configuration", {"/FD"}, "no configuration file named"},
      {"unknown switch", {"KLUNE.CFG", "/FD", "--dropfle=/bbs/node2/door.sys"},
       "unknown switch on the command line: --dropfle=/bbs/node2/door.sys"},
  };
  for (const Case& c : cases) {
    for (bool stderr_is_caller : {false, true}) {
      SCOPED_TRACE(std::string(c.name) +
                   (stderr_is_caller ? ", stderr on the caller's socket" : ""));
      BbsNode node(45);
      const std::string before = node.dir().Read("node1/door.sys");
      PtyProcess::Options options{kKlune, c.args, node.dir().path(),
                                  FakeTimeEnv("2026-03-02 12:00:05"), true};
      options.stderr_to_caller = stderr_is_caller;
      PtyProcess door(options);
      EXPECT_EQ(door.WaitExit(15000), 2);
      EXPECT_FALSE(std::filesystem::exists(node.dir().path() / "HATCHW.ERR"));
      EXPECT_FALSE(std::filesystem::exists(node.dir().path() / "KLUNE.USR"));
      EXPECT_EQ(node.dir().Read("node1/door.sys"), before);
      if (stderr_is_caller) {
        EXPECT_EQ(door.caller_output(), "");
        EXPECT_EQ(door.console_output().find("klune:"), std::string::npos);
      } else {
        EXPECT_NE(door.console_output().find("klune: " + c.said + "\r\nUsage: klune CONFIG"),
                  std::string::npos)
            << door.console_output();
      }
    }
  }
}

}  // namespace
