// The real klune and klune-sysop programs with something other than a regular file standing
// at the name of a shared game file (a FIFO, a socket, a folder): both refuse it with what it
// is, as they refuse a symbolic link, and leave it as it is.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "klune/bbs_node_test_util.h"
#include "klune/sysop_tool.h"

namespace {

namespace fs = std::filesystem;
using klune::BbsNode;
using testing_support::TempDir;

enum class Kind { kFifo, kSocket, kFolder };

struct Made {
  int socket_fd = -1;  // a socket file stays bound while this is open
  ~Made() {
    if (socket_fd >= 0) close(socket_fd);
  }
};

// Makes `kind` at `path`.
void Make(Kind kind, const fs::path& path, Made& made) {
  switch (kind) {
    case Kind::kFifo:
      ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
      break;
    case Kind::kSocket: {
      made.socket_fd = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      ASSERT_LT(path.string().size(), sizeof addr.sun_path);
      std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
      ASSERT_EQ(bind(made.socket_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
      break;
    }
    case Kind::kFolder:
      ASSERT_TRUE(fs::create_directory(path));
      break;
  }
}

bool StillThere(Kind kind, const fs::path& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return false;
  switch (kind) {
    case Kind::kFifo:
      return S_ISFIFO(st.st_mode);
    case Kind::kSocket:
      return S_ISSOCK(st.st_mode);
    case Kind::kFolder:
      return S_ISDIR(st.st_mode) && fs::is_empty(path);
  }
  return false;
}

struct SysopRun {
  int code = -1;
  std::string out, err;
};

// klune-sysop in `dir` with `args`; its exit code and output.
SysopRun Sysop(const TempDir& dir, const std::string& args) {
  const std::string shell = "cd '" + dir.path().string() +
                            "' && timeout 20 " KLUNE_BIN_DIR "/klune-sysop " + args +
                            " > out.txt 2> err.txt";
  const int status = std::system(shell.c_str());
  SysopRun run;
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = dir.Read("out.txt");
  run.err = dir.Read("err.txt");
  return run;
}

const struct KindCase {
  Kind kind;
  const char* name;
  const char* said;  // what the refusal calls it
} kKinds[] = {
    {Kind::kFifo, "FIFO", "is a FIFO (named pipe), not a regular file"},
    {Kind::kSocket, "socket", "is a socket, not a regular file"},
    {Kind::kFolder, "folder", "is a folder, not a regular file"},
};

TEST(NotAFile, TheSysopToolRefusesItAndSaysWhatItIs) {
  struct Command {
    const char* file;
    const char* args;
  } commands[] = {
      {"KLUNE.USR", "list"}, {"KLUNE.USR", "remove ANN LEE"}, {"Jackpot", "reset-jackpot"}};
  for (const KindCase& k : kKinds) {
    for (const Command& c : commands) {
      SCOPED_TRACE(std::string(k.name) + " as " + c.file + ": " + c.args);
      TempDir dir;
      dir.Write("KLUNE.CFG", "DOOR.SYS\r\n");  // a door folder
      Made made;
      Make(k.kind, dir.path() / c.file, made);
      const SysopRun run = Sysop(dir, c.args);
      EXPECT_EQ(run.code, klune::kSysopToolFailed) << run.out << run.err;
      EXPECT_EQ(run.out, "");
      EXPECT_NE(run.err.find(c.file), std::string::npos) << run.err;
      EXPECT_NE(run.err.find(k.said), std::string::npos) << run.err;
      EXPECT_TRUE(StillThere(k.kind, dir.path() / c.file));
    }
  }
}

TEST(NotAFile, TheDoorRefusesItSaysWhatItIsAndGivesTheCallerBack) {
  for (const KindCase& k : kKinds) {
    SCOPED_TRACE(k.name);
    BbsNode node(45);
    Made made;
    Make(k.kind, node.dir().path() / "KLUNE.USR", made);
    auto door = node.Start();
    EXPECT_EQ(door->AnswerPausesUntilExit(15000), 0);
    const std::string log = node.dir().Read("HATCHW.ERR");
    EXPECT_EQ(log.substr(0, 22), "Hatchway: ERROR #  75 ") << log;
    // What it is reaches the sysop with the error.
    EXPECT_NE(door->console_output().find("KLUNE.USR"), std::string::npos)
        << door->console_output();
    EXPECT_NE(door->console_output().find(k.said), std::string::npos) << door->console_output();
    EXPECT_TRUE(StillThere(k.kind, node.dir().path() / "KLUNE.USR"));
    EXPECT_EQ(node.MinutesLeftLine(), "45");
  }
}

}  // namespace
