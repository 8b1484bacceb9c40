#ifndef KLUNE_BBS_NODE_TEST_UTIL_H_
#define KLUNE_BBS_NODE_TEST_UTIL_H_

// A BBS node for tests of the real klune program: the door's directory with its
// configuration and a node folder with the DOOR.SYS the BBS wrote.
#include <memory>
#include <string>
#include <vector>

#include "dropfiles/conversions.h"
#include "testing/files.h"
#include "testing/pty_process.h"
#include "testing/temp_dir.h"

namespace klune {

inline const char* const kKlune = KLUNE_BIN_DIR "/klune";

inline std::string Sample(const char* name) {
  return testing_support::ReadFile(std::string(KLUNE_SOURCE_DIR) + "/samples/" + name);
}

// KLUNE.CFG from the sample with line 1 (the drop file's path) replaced by `line1`.
inline std::string SampleKluneConfig(const std::string& line1) {
  std::vector<std::string> lines = dropfiles::SplitLinesUnpadded(Sample("KLUNE.CFG"), 1000, false);
  if (lines.empty()) {
    lines.push_back(line1);
  } else {
    lines[0] = line1;
  }
  return testing_support::JoinLines(lines);
}

inline std::vector<std::string> DoorSysLines(int minutes_left) {
  std::vector<std::string> lines = {
      "COM1:", "19200", "8", "3", "38400", "Y", "N", "Y", "N", "JOHN Q PUBLIC",
      "SPRINGFIELD, IL", "217-555-1234", "217-555-9876", "SECRET", "110", "57", "12-04-93",
      "2700", std::to_string(minutes_left), "GR", "24", "Y", "1,2,3", "7", "12-31-99", "42",
      "Z", "12", "34", "120", "2048", "07-04-70", "/bbs/main", "/bbs/gen", "SYSOP SAM", "JQP",
      "02:30", "Y", "N", "Y", "15", "30", "12-01-93", "11:55", "09:45", "99", "3", "512",
      "1024", "A COMMENT HERE", "5", "17"};
  return lines;
}

// The caller plays one roll and quits; the pauses on the way out are answered. Returns the
// door's exit code.
inline int PlayAndQuit(testing_support::PtyProcess& door) {
  door.Pump(5000, "Instructions");
  door.TypeAsCaller("n");
  door.Pump(3000, "Roll Dice");
  door.TypeAsCaller("\r");
  door.Pump(1000);
  door.TypeAsCaller("q");
  return door.AnswerPausesUntilExit(15000);
}

// A BBS node in a temporary directory: the door's directory with its configuration (line 1
// names the drop file in upper case) and the node folder where the BBS wrote door.sys in
// lower case.
class BbsNode {
 public:
  explicit BbsNode(int minutes_left) {
    dir_.Write(
        "KLUNE.CFG",
        SampleKluneConfig(dropfiles::UpperCase((dir_.path() / "node1" / "door.sys").string())));
    dir_.Write("node1/door.sys", testing_support::JoinLines(DoorSysLines(minutes_left)));
  }
  std::unique_ptr<testing_support::PtyProcess> Start(const std::string& speed = "",
                                                     std::vector<std::string> extra_env = {}) {
    std::vector<std::string> env = testing_support::FakeTimeEnv("2026-03-02 12:00:05" + speed);
    // A sped-up clock must speed up the door's durations too, which it measures on the
    // monotonic clock.
    if (!speed.empty()) env.push_back("FAKETIME_DONT_FAKE_MONOTONIC=0");
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    return StartWithEnvironment(env);
  }
  // Starts the door with exactly these additions to the environment (a clock of its own).
  std::unique_ptr<testing_support::PtyProcess> StartWithEnvironment(std::vector<std::string> env) {
    // The caller below answers one position request with a fixed report, as no real terminal
    // would for the character-set question: the charset is set instead (env may change it).
    env.insert(env.begin(), "KLUNE_CHARSET=cp437");
    auto door = std::make_unique<testing_support::PtyProcess>(
        testing_support::PtyProcess::Options{kKlune, {"KLUNE.CFG", "/FD"}, dir_.path(), env, true});
    // The caller's terminal answers the door's ANSI question.
    door->Pump(5000, "\x1b[6n");
    door->TypeAsCaller("\x1b[1;1R");
    return door;
  }
  std::string MinutesLeftLine() const {
    std::vector<std::string> lines =
        dropfiles::SplitLinesUnpadded(dir_.Read("node1/door.sys"), 100, false);
    return lines.size() >= 19 ? lines[18] : "(missing)";
  }
  const testing_support::TempDir& dir() const { return dir_; }

 private:
  testing_support::TempDir dir_;
};

}  // namespace klune

#endif  // KLUNE_BBS_NODE_TEST_UTIL_H_
