#ifndef SCORLINK_SCORLINK_TEST_UTIL_H_
#define SCORLINK_SCORLINK_TEST_UTIL_H_

// Helpers for the utility's tests: a temporary door directory, configuration files, packets
// built field by field, and the real binary run under a chosen date with libfaketime.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "scoreboard/score_file.h"
#include "scorlink/door_table.h"
#include "scorlink/packet_checks.h"
#include "scorlink/text_lines.h"
#include "testing/files.h"
#include "testing/pty_process.h"
#include "testing/temp_dir.h"

namespace scorlink {

namespace fs = std::filesystem;

using testing_support::JoinLines;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Configuration lines of a KLUNE BBS: node number on line 32, TurnsPerDay (A) on line 6,
// MonthlyReset (B) on 15, SysopUnlimited (C) on 16.
inline std::vector<std::string> KluneConfigLines(const std::string& node,
                                                 const std::string& turns = "10",
                                                 const std::string& reset = "Y",
                                                 const std::string& unlimited = "N") {
  std::vector<std::string> lines(32);
  lines[0] = "DOOR.SYS";
  lines[1] = "SOME BBS";
  lines[5] = turns;
  lines[14] = reset;
  lines[15] = unlimited;
  lines[31] = node;
  return lines;
}

inline scoreboard::ScoreRecord Record(const std::string& bbs, const std::string& name,
                                      double points, const std::string& date,
                                      const std::string& stem = "KLUNE0") {
  scoreboard::ScoreRecord r;
  r.EntryBbs = bbs;
  r.EntryName = name;
  r.EntryScore = points;
  r.EntryStem = stem;
  r.EntryDate = date;
  return r;
}

// A header as a sender of `door` with these configuration lines writes it.
inline scoreboard::ScoreHeader SenderHeader(const std::vector<std::string>& config,
                                            const std::string& door = "KLUNE") {
  scoreboard::ScoreHeader h = scoreboard::NewScoreHeader();
  FillOwnSettings(*FindDoorByShortName(door), config, h);
  return h;
}

inline std::string ScoreBytes(const scoreboard::ScoreHeader& header,
                              const std::vector<scoreboard::ScoreRecord>& records) {
  return scoreboard::FormatScoreFile(scoreboard::ScoreFileContents{header, records});
}

struct BinaryResult {
  int exit_code = -1;
  std::string screen;
};

// Runs build/scorlink in `dir` with `args`, the clock frozen at `when` ("2026-03-02 03:00:00",
// UTC) through libfaketime. Standard input is /dev/null: the program must never wait for it.
inline BinaryResult RunScorlinkBinary(const fs::path& dir, const std::vector<std::string>& args,
                                      const std::string& when) {
  int pipe_fds[2];
  BinaryResult result;
  std::vector<std::string> env = testing_support::FrozenFakeTimeEnv(when);
  if (pipe(pipe_fds) != 0) return result;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fds[1], 1);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, 0);
    if (chdir(dir.c_str()) != 0) _exit(126);
    for (std::string& e : env) putenv(e.data());
    setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
    std::string bin = std::string(KLUNE_BIN_DIR) + "/scorlink";
    std::vector<char*> argv{bin.data()};
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(bin.c_str(), argv.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(pipe_fds[0], buf, sizeof buf)) > 0) result.screen.append(buf, n);
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace scorlink

#endif  // SCORLINK_SCORLINK_TEST_UTIL_H_
