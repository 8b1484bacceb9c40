#include "platform/durable_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/fd_io.h"
#include "platform/file_lock.h"
#include "platform/unique_fd.h"
#include "testing/temp_dir.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Run as the traced writer of FolderIsFlushedAfterTheRename: when the variable names a target,
// this program only writes it and ends, before any test runs.
[[maybe_unused]] const bool kTracedWriter = [] {
  const char* target = std::getenv("DURABLE_FILE_TRACED_TARGET");
  if (target == nullptr) return false;
  _exit(WriteFileDurably(target, "traced\n").ok() ? 0 : 1);
}();

std::vector<std::string> NamesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct NamingCase {
  ScratchNaming naming;
  const char* label;
};

void PrintTo(const NamingCase& naming, std::ostream* out) { *out << naming.label; }

class DurableWriteTest : public ::testing::TestWithParam<NamingCase> {};

TEST_P(DurableWriteTest, WritesANewFileThenReplacesItLeavingNoScratchFile) {
  testing_support::TempDir dir;
  const fs::path target = dir.path() / "KLUNE.ISC";
  DurableWrite how;
  how.naming = GetParam().naming;
  ASSERT_TRUE(WriteFileDurably(target, std::string("first\0bytes", 11), how).ok());
  EXPECT_EQ(dir.Read(target.filename()), std::string("first\0bytes", 11));
  ASSERT_TRUE(WriteFileDurably(target, "second", how).ok());
  EXPECT_EQ(dir.Read(target.filename()), "second");
  ASSERT_TRUE(WriteFileDurably(target, "", how).ok());
  EXPECT_EQ(dir.Read(target.filename()), "");
  EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"KLUNE.ISC"});
}

TEST_P(DurableWriteTest, NoReplaceRefusesAnExistingFileAndKeepsIt) {
  testing_support::TempDir dir;
  const fs::path target = dir.path() / "KLUNE0.101";
  dir.Write(target.filename(), "old");
  DurableWrite how;
  how.naming = GetParam().naming;
  how.placement = Placement::kNoReplace;
  FileStatus status = WriteFileDurably(target, "new", how);
  EXPECT_EQ(status.err, EEXIST);
  EXPECT_EQ(status.step, FileStep::kRename);
  EXPECT_EQ(dir.Read(target.filename()), "old");
  EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"KLUNE0.101"});
  // Where nothing has the name, the file takes it.
  EXPECT_TRUE(WriteFileDurably(dir.path() / "KLUNE0.102", "new", how).ok());
  EXPECT_EQ(dir.Read("KLUNE0.102"), "new");
}

// A write cut short (here by a file size limit, as a full disk would) leaves the old file
// whole and no scratch file beside it.
TEST_P(DurableWriteTest, AFailedWriteLeavesTheOldFileAndNoScratchFile) {
  testing_support::TempDir dir;
  const fs::path target = dir.path() / "KLUNE.ISC";
  dir.Write(target.filename(), "old contents");
  DurableWrite how;
  how.naming = GetParam().naming;
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 4096;
  struct sigaction ignore {
  }, old_action{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &old_action), 0);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const FileStatus status = WriteFileDurably(target, std::string(100000, 'x'), how);
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &old_action, nullptr);
  EXPECT_EQ(status.err, EFBIG);
  EXPECT_EQ(status.step, FileStep::kWrite);
  EXPECT_NE(status.path, target);
  EXPECT_EQ(status.path.parent_path(), dir.path());
  EXPECT_EQ(dir.Read(target.filename()), "old contents");
  EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"KLUNE.ISC"});
}

TEST_P(DurableWriteTest, ReplacesASymbolicLinkNotTheFileItLeadsTo) {
  testing_support::TempDir dir;
  dir.Write("elsewhere", "not ours");
  fs::create_symlink(dir.path() / "elsewhere", dir.path() / "KLUNE.ISC");
  DurableWrite how;
  how.naming = GetParam().naming;
  ASSERT_TRUE(WriteFileDurably(dir.path() / "KLUNE.ISC", "ours", how).ok());
  EXPECT_FALSE(fs::is_symlink(dir.path() / "KLUNE.ISC"));
  EXPECT_EQ(dir.Read("KLUNE.ISC"), "ours");
  EXPECT_EQ(dir.Read("elsewhere"), "not ours");
}

INSTANTIATE_TEST_SUITE_P(Namings, DurableWriteTest,
                         ::testing::Values(NamingCase{ScratchNaming::kTilde, "Tilde"},
                                           NamingCase{ScratchNaming::kHidden, "Hidden"}),
                         [](const ::testing::TestParamInfo<NamingCase>& naming) {
                           return std::string(naming.param.label);
                         });

TEST(ScratchFileTest, NamesFollowTheirNaming) {
  testing_support::TempDir dir;
  const fs::path target = dir.path() / "KLUNE.ISC";
  FileStatus status;
  ScratchFile tilde = ScratchFile::Create(target, ScratchNaming::kTilde, status);
  ScratchFile other = ScratchFile::Create(target, ScratchNaming::kTilde, status);
  ScratchFile hidden = ScratchFile::Create(target, ScratchNaming::kHidden, status);
  ASSERT_TRUE(tilde.is_open() && other.is_open() && hidden.is_open());
  EXPECT_NE(tilde.path(), other.path());
  EXPECT_TRUE(std::regex_match(tilde.path().filename().string(),
                               std::regex(R"(~KLUNE\.ISC\.[A-Z0-9]{8}\.tmp)")));
  EXPECT_TRUE(std::regex_match(hidden.path().filename().string(),
                               std::regex(R"(\.KLUNE\.ISC\.[A-Za-z0-9]{6})")));
  EXPECT_TRUE(IsTildeScratchName(tilde.path().filename().string(), "KLUNE.ISC"));
  EXPECT_TRUE(IsHiddenScratchName(hidden.path().filename().string(), "KLUNE.ISC"));
  struct stat st {};
  ASSERT_EQ(fstat(hidden.fd(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Out of scope unplaced, they are gone.
  const fs::path gone = tilde.path();
  tilde.Discard();
  EXPECT_FALSE(fs::exists(gone));
  { ScratchFile moved = std::move(other); }
  hidden = ScratchFile();
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(ScratchFileTest, ScratchNamesAreToldApart) {
  struct Case {
    const char* name;
    bool tilde;
    bool hidden;
  };
  const Case cases[] = {
      {"~KLUNE.ISC.AB12CD34.tmp", true, false},
      {"~klune.isc.tmp", true, false},  // an older version's fixed name, any case
      {"~NOTES.tmp", false, false},
      {"KLUNE.ISC.tmp", false, false},
      {"~KLUNE.ISC", false, false},
      {".KLUNE.ISC.aB3xZ9", false, true},
      {".KLUNE.ISC.aB3xZ", false, false},    // five letters
      {".KLUNE.ISC.aB3xZ99", false, false},  // seven
      {".KLUNE.ISC.aB3-Z9", false, false},   // not a letter or digit
      {".klune.isc.aB3xZ9", false, false},   // the name's own case only
      {"KLUNE.ISC", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsTildeScratchName(c.name, "KLUNE.ISC"), c.tilde) << c.name;
    EXPECT_EQ(IsHiddenScratchName(c.name, "KLUNE.ISC"), c.hidden) << c.name;
  }
}

TEST(DurableFileTest, KeepModeKeepsTheBitsOfTheFileReplaced) {
  testing_support::TempDir dir;
  const fs::path target = dir.path() / "DOOR.SYS";
  dir.Write(target.filename(), "old");
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  DurableWrite how;
  how.naming = ScratchNaming::kHidden;
  how.keep_mode = true;
  ASSERT_TRUE(WriteFileDurably(target, "new", how).ok());
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // A new file gets what the umask leaves of 0666, not the scratch file's 0600.
  const mode_t old_mask = umask(022);
  const bool ok = WriteFileDurably(dir.path() / "NEW.SYS", "new", how).ok();
  umask(old_mask);
  ASSERT_TRUE(ok);
  ASSERT_EQ(stat((dir.path() / "NEW.SYS").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// Where the folder lets nobody make a file but the file itself may be written, the file is
// rewritten in place when that is asked for, and refused otherwise. Run as a user who is not
// root (root may make files anywhere).
TEST(DurableFileTest, AFolderThatRefusesScratchFilesGetsTheFileRewrittenInPlace) {
  testing_support::TempDir dir;
  const fs::path folder = dir.path() / "node";
  fs::create_directory(folder);
  const fs::path target = folder / "DOOR.SYS";
  dir.Write("node/DOOR.SYS", "old contents, longer");
  ASSERT_EQ(chmod(target.c_str(), 0666), 0);
  ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(10);
    DurableWrite how;
    how.naming = ScratchNaming::kHidden;
    const FileStatus refused = WriteFileDurably(target, "new", how);
    if (refused.err != EACCES || refused.step != FileStep::kCreate) _exit(11);
    how.in_place_if_folder_refuses = true;
    _exit(WriteFileDurably(target, "new", how).ok() ? 0 : 12);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  chmod(folder.c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(dir.Read("node/DOOR.SYS"), "new");
  EXPECT_EQ(NamesIn(folder), std::vector<std::string>{"DOOR.SYS"});
}

TEST(DurableFileTest, DeadScratchFilesAreRemovedLiveOnesKept) {
  testing_support::TempDir dir;
  const fs::path target = dir.path() / "DOOR.SYS";
  auto make_old = [&](const std::string& name) {
    dir.Write(name, "left");
    const timespec times[2] = {{0, UTIME_OMIT}, {1, 0}};  // 1970: long dead
    utimensat(AT_FDCWD, (dir.path() / name).c_str(), times, 0);
  };
  make_old(".DOOR.SYS.dead01");
  make_old(".DOOR.SYS.held01");
  dir.Write(".DOOR.SYS.young1", "being written");
  make_old("elsewhere");
  fs::create_symlink(dir.path() / "elsewhere", dir.path() / ".DOOR.SYS.link01");
  UniqueFd held(open((dir.path() / ".DOOR.SYS.held01").c_str(), O_RDWR | O_CLOEXEC));
  ASSERT_TRUE(SetFileLock(held.get(), F_WRLCK, 0, 0));
  RemoveDeadScratchFiles(target);
  EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{".DOOR.SYS.held01", ".DOOR.SYS.link01",
                                                           ".DOOR.SYS.young1", "elsewhere"}));
}

// The scratch file is on the disk before its rename, and the folder after it: the real calls,
// seen by strace on a writer of its own.
TEST(DurableFileTest, FolderIsFlushedAfterTheRename) {
  if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "strace is missing or cannot trace here";
  }
  testing_support::TempDir dir;
  const fs::path target = dir.path() / "KLUNE.ISC";
  const fs::path trace = dir.path() / "trace";
  const std::string command = "DURABLE_FILE_TRACED_TARGET='" + target.string() +
                              "' ASAN_OPTIONS=detect_leaks=0 strace -y -qq -o '" + trace.string() +
                              "' -e trace=fsync,rename,renameat,renameat2 " +
                              fs::read_symlink("/proc/self/exe").string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(dir.Read(target.filename()), "traced\n");
  std::ifstream in(trace);
  std::vector<std::string> calls;
  for (std::string line; std::getline(in, line);) {
    if (line.find(dir.path().string()) != std::string::npos) calls.push_back(line);
  }
  const std::regex scratch_sync(R"(^fsync\(\d+<.*/~KLUNE\.ISC\.[A-Z0-9]{8}\.tmp>\) += 0$)");
  const std::regex rename_call(
      R"(^rename(at2?)?\(.*~KLUNE\.ISC\.[A-Z0-9]{8}\.tmp.*KLUNE\.ISC"?.*\) += 0$)");
  ASSERT_EQ(calls.size(), 3u) << dir.Read("trace");
  EXPECT_TRUE(std::regex_search(calls[0], scratch_sync)) << calls[0];
  EXPECT_TRUE(std::regex_search(calls[1], rename_call)) << calls[1];
  EXPECT_EQ(calls[2].rfind("fsync(", 0), 0u) << calls[2];
  EXPECT_NE(calls[2].find("<" + dir.path().string() + ">)"), std::string::npos) << calls[2];
  EXPECT_TRUE(std::regex_search(calls[2], std::regex(R"(\) += 0$)"))) << calls[2];
}

TEST(WriteAllTest, WritesEverythingAtAnOffsetOrThroughAPipe) {
  testing_support::TempDir dir;
  const fs::path path = dir.path() / "records";
  dir.Write("records", "AAAABBBBCCCC");
  UniqueFd fd(open(path.c_str(), O_RDWR | O_CLOEXEC));
  WriteOptions at;
  at.offset = 4;
  EXPECT_EQ(WriteAll(fd.get(), "bbbb", at), 0);
  EXPECT_EQ(WriteAll(fd.get(), "xy"), 0);  // at the file position, which pwrite left alone
  EXPECT_EQ(dir.Read("records"), "xyAAbbbbCCCC");

  // More than a pipe holds, read on the other side while it is written.
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  UniqueFd reader(ends[0]), writer(ends[1]);
  const std::string big(1 << 20, 'z');
  std::string got;
  std::thread drain([&] {
    char buf[65536];
    for (ssize_t n; (n = read(reader.get(), buf, sizeof buf)) > 0;) got.append(buf, n);
  });
  EXPECT_EQ(WriteAll(writer.get(), big), 0);
  writer.Reset();
  drain.join();
  EXPECT_EQ(got, big);
}

TEST(WriteAllTest, AFullDescriptorFailsOrWaitsAsAsked) {
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_NONBLOCK), 0);
  UniqueFd reader(ends[0]), writer(ends[1]);
  const std::string big(1 << 20, 'z');
  EXPECT_EQ(WriteAll(writer.get(), big), EAGAIN);
  WriteOptions wait;
  wait.stall_millis = 20;  // nobody reads: given up on
  EXPECT_EQ(WriteAll(writer.get(), "more", wait), ETIMEDOUT);
  // With the reader gone the write fails (SIGPIPE ignored, as the programs do).
  reader.Reset();
  struct sigaction ignore {
  }, old_action{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGPIPE, &ignore, &old_action), 0);
  const int err = WriteAll(writer.get(), "gone");
  sigaction(SIGPIPE, &old_action, nullptr);
  EXPECT_EQ(err, EPIPE);
}

TEST(UniqueFdTest, CloseReportsAndResetTakesOver) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  UniqueFd a(ends[0]);
  UniqueFd b(ends[1]);
  b.Reset(dup(ends[0]));
  EXPECT_EQ(fcntl(ends[1], F_GETFD), -1);  // the descriptor held before was closed
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(a.Close(), 0);
  EXPECT_EQ(a.get(), -1);
  EXPECT_EQ(a.Close(), EBADF);
  UniqueFd c(std::move(b));
  EXPECT_EQ(b.get(), -1);
  EXPECT_GE(c.get(), 0);
}

// Only the owner that holds the descriptor closes it: one moved from closes nothing, one moved
// onto closes what it held before, and a released descriptor is the caller's.
TEST(UniqueFdTest, MovedFromClosesNothingMovedOntoClosesItsOwnReleasedIsTheCallers) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  UniqueFd kept;
  {
    UniqueFd first(ends[0]);
    kept = std::move(first);
    EXPECT_EQ(first.get(), -1);
  }
  EXPECT_EQ(kept.get(), ends[0]);
  EXPECT_NE(fcntl(ends[0], F_GETFD), -1);  // still open after the moved-from owner went
  UniqueFd other(ends[1]);
  kept = std::move(other);
  EXPECT_EQ(fcntl(ends[0], F_GETFD), -1);  // what `kept` held before was closed
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(kept.get(), ends[1]);
  const int raw = kept.release();
  EXPECT_EQ(raw, ends[1]);
  EXPECT_EQ(kept.get(), -1);
  EXPECT_EQ(kept.Close(), EBADF);
  EXPECT_NE(fcntl(raw, F_GETFD), -1);  // released: open until the caller closes it
  EXPECT_EQ(close(raw), 0);
}

}  // namespace
}  // namespace platform
