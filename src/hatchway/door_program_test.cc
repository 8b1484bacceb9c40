#include "hatchway/door_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "testing/files.h"
#include "testing/temp_dir.h"

namespace hatchway {
namespace {

using testing_support::TempDir;

// Starts RunDoorProgram in a child process standing in `dir`, as a BBS would start a door
// program: standard input empty (no terminal, so no local console), standard output and error
// in files of `dir`, no console socket named. Returns the child's pid.
pid_t StartDoorProgram(const TempDir& dir, const DoorGame& game, const CommandLine& command_line) {
  const pid_t child = fork();
  if (child != 0) return child;
  const std::string out = (dir.path() / "stdout").string();
  const std::string err = (dir.path() / "stderr").string();
  const int in_fd = open("/dev/null", O_RDONLY);
  const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in_fd < 0 || out_fd < 0 || err_fd < 0 || chdir(dir.path().c_str()) != 0 ||
      dup2(in_fd, STDIN_FILENO) < 0 || dup2(out_fd, STDOUT_FILENO) < 0 ||
      dup2(err_fd, STDERR_FILENO) < 0) {
    _exit(100);
  }
  unsetenv("KLUNE_SYSOP_SOCKET");
  _exit(RunDoorProgram(game, command_line));
}

// The exit code of a child, or -1 when it did not exit by itself.
int ExitCodeOf(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file of the folder, or "(none)" when it is not there (an empty file reads as "").
std::string ReadOrNone(const TempDir& dir, const std::string& name) {
  const std::filesystem::path path = dir.path() / name;
  return std::filesystem::exists(path) ? testing_support::ReadFile(path) : "(none)";
}

void SetTestIdentity(Door& door) {
  door.DoorVersion = " 9.9";
  door.info().DoorName = "TESTDOOR";
}

// The game runs on the door the framework started from the command line it was handed, as
// parsed (never parsed again from its text), with the identity set before the status lines
// were drawn; a game that ends the door ends the program with exit code 0 and no log line.
TEST(RunDoorProgram, TheGamePlaysOnTheDoorStartedFromTheCommandLineItIsHanded) {
  TempDir dir;
  dir.Write("GAME.CFG", "/BBS/DOOR.SYS\r\nTHE BBS\r\nSYS\r\nOP\r\nFIRST GAME LINE\r\n");
  CommandLine command_line;
  command_line.text = "GAME.CFG LOCAL";
  command_line.config_name = "GAME.CFG";
  command_line.local = true;
  command_line.port_irq = 7;  // no parse of the text gives this: it comes from the struct
  const DoorGame game{.program_name = "door-test",
                      .set_identity = SetTestIdentity,
                      .run = [](Door& door, platform::RandomSource&) {
                        std::ofstream seen("seen.txt", std::ios::binary);
                        seen << "status: " << door.screen().RowText(24) << "\n"
                             << "local: " << door.LocalTest << "\n"
                             << "irq: " << door.PortIrq << "\n"
                             << "command line: " << door.CommandLine << "\n"
                             << "game line: " << door.ReadConfigLine().value_or("(none)") << "\n";
                        seen.close();
                        throw DoorExit();
                      }};
  EXPECT_EQ(ExitCodeOf(StartDoorProgram(dir, game, command_line)), 0);

  const std::string seen = ReadOrNone(dir, "seen.txt");
  const size_t status = seen.find("status: ");
  ASSERT_NE(status, std::string::npos) << seen;
  EXPECT_NE(seen.substr(status, seen.find('\n', status) - status).find("TESTDOOR 9.9"),
            std::string::npos)
      << seen;
  EXPECT_NE(seen.find("local: 1\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find("irq: 7\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find("command line: GAME.CFG LOCAL\n"), std::string::npos) << seen;
  EXPECT_NE(seen.find("game line: FIRST GAME LINE\n"), std::string::npos) << seen;
  EXPECT_EQ(ReadOrNone(dir, "HATCHW.ERR"), "(none)");
  EXPECT_EQ(ReadOrNone(dir, "stderr"), "");
  EXPECT_EQ(ReadOrNone(dir, "stdout"), "");  // no terminal: nothing drawn
}

// Every failure the game throws is the framework's to handle: its line in HATCHW.ERR with the
// error number and location, the same line for the sysop on standard error under the
// program's name, and exit code 0 as after any call.
TEST(RunDoorProgram, EveryFailureOfTheGameIsLoggedAndTheProgramEndsWithZero) {
  const struct Case {
    const char* name;
    std::function<void()> fail;
    std::string logged;  // the start of the line in HATCHW.ERR
    std::string detail;  // what standard error says after the description
  } cases[] = {
      {"run-time error", [] { throw platform::RuntimeError(53, 120, "KLUNE.INS gone"); },
       "Hatchway: ERROR #  53  in Line 120  ON ", "KLUNE.INS gone"},
      {"out of memory", [] { throw std::bad_alloc(); }, "Hatchway: ERROR #  7  in Line 0  ON ",
       "out of memory"},
      {"any other exception", [] { throw std::runtime_error("a surprise"); },
       "Hatchway: ERROR #  5  in Line 0  ON ", "a surprise"},
  };
  // The failure banner stays up two seconds: the doors run side by side.
  std::vector<std::unique_ptr<TempDir>> dirs;
  std::vector<pid_t> children;
  for (const Case& c : cases) {
    dirs.push_back(std::make_unique<TempDir>());
    CommandLine command_line;
    command_line.text = "LOCAL";
    command_line.local = true;
    const DoorGame game{.program_name = "door-test",
                        .set_identity = SetTestIdentity,
                        .run = [&c](Door&, platform::RandomSource&) { c.fail(); }};
    children.push_back(StartDoorProgram(*dirs.back(), game, command_line));
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ExitCodeOf(children[i]), 0);
    const std::string log = ReadOrNone(*dirs[i], "HATCHW.ERR");
    EXPECT_EQ(log.rfind(c.logged, 0), 0u) << log;
    EXPECT_EQ(log.find("\r\n"), log.size() - 2) << log;  // one line
    const std::string err = ReadOrNone(*dirs[i], "stderr");
    EXPECT_EQ(err.rfind("door-test: " + c.logged, 0), 0u) << err;
    EXPECT_NE(err.find(": " + c.detail + "\n"), std::string::npos) << err;
  }
}

// Standard error may carry the sysop's lines only when it is a file of its own: the same file
// as standard input or output may be the caller's line, and a closed one cannot be looked at.
TEST(StandardErrorMayBeStdio, OnlyAStandardErrorOfItsOwnIsFreeOfTheCallersLine) {
  TempDir dir;
  const std::string out = (dir.path() / "out").string();
  const std::string err = (dir.path() / "err").string();
  const struct Case {
    const char* name;
    int err_from;  // the descriptor standard error becomes: -1 its own file, -2 closed
    bool may_be_stdio;
  } cases[] = {
      {"a file of its own", -1, false},
      {"the same file as standard output", STDOUT_FILENO, true},
      {"the same file as standard input", STDIN_FILENO, true},
      {"closed", -2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const pid_t child = fork();
    if (child == 0) {
      const int in_fd = open("/dev/null", O_RDONLY);
      const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in_fd < 0 || out_fd < 0 || err_fd < 0 || dup2(in_fd, STDIN_FILENO) < 0 ||
          dup2(out_fd, STDOUT_FILENO) < 0) {
        _exit(100);
      }
      const int err_target = c.err_from == -1 ? err_fd : c.err_from;
      if (c.err_from == -2 ? close(STDERR_FILENO) != 0 : dup2(err_target, STDERR_FILENO) < 0) {
        _exit(100);
      }
      _exit(StandardErrorMayBeStdio() ? 1 : 0);
    }
    EXPECT_EQ(ExitCodeOf(child), c.may_be_stdio ? 1 : 0);
  }
}

}  // namespace
}  // namespace hatchway
