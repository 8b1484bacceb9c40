#ifndef KLUNE_TEST_DIR_H_
#define KLUNE_TEST_DIR_H_

// Test support: a fresh temporary directory made the current directory for the life of the
// object (the game's data files live in the current directory), removed afterwards; and
// several real processes working on the same files at once.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "klune/player_record.h"
#include "platform/file_lock.h"

namespace klune {

class ScopedTestDir {
 public:
  ScopedTestDir() : old_(std::filesystem::current_path()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "klune-test-XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    path_ = made != nullptr ? std::filesystem::path(made) : std::filesystem::path();
    std::filesystem::current_path(path_);
  }
  ~ScopedTestDir() {
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
    std::filesystem::remove_all(path_, ec);
  }
  ScopedTestDir(const ScopedTestDir&) = delete;
  ScopedTestDir& operator=(const ScopedTestDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

  static void Write(const std::string& name, std::string_view bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  static std::string Read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::filesystem::path old_;
  std::filesystem::path path_;
};

// Runs `body(i)` for i = 0..n-1 in n child processes that start together: each child waits
// until all have been forked, so their file operations really interleave. True when every
// child's body returned true.
template <typename F>
bool RunNodes(int n, F body) {
  int gate[2];
  if (::pipe(gate) != 0) return false;
  std::vector<pid_t> pids;
  for (int i = 0; i < n; ++i) {
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(gate[1]);
      char c;
      while (::read(gate[0], &c, 1) > 0) {
      }
      int status = 1;
      try {
        status = body(i) ? 0 : 2;
      } catch (...) {
        status = 3;
      }
      ::_exit(status);
    }
    pids.push_back(pid);
  }
  ::close(gate[0]);
  ::close(gate[1]);  // opens the gate: every child's read sees the end of the pipe
  bool ok = true;
  for (pid_t pid : pids) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    ok = ok && pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  return ok;
}

// A lock another program holds on a file: its own open of `path` with an open-file-description
// lock of `type` (F_RDLCK as a reader or a backup takes, F_WRLCK) on `length` bytes at `start`
// (0: to any end), held until Release() or destruction. It excludes the door's locks as another
// process's would, even from inside the test's own process.
class HeldFileLock {
 public:
  HeldFileLock(const std::filesystem::path& path, short type, off_t start = 0, off_t length = 0)
      : start_(start), length_(length) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    held_ = fd_ >= 0 && Set(type);
  }
  ~HeldFileLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  HeldFileLock(const HeldFileLock&) = delete;
  HeldFileLock& operator=(const HeldFileLock&) = delete;

  bool held() const { return held_; }
  void Release() {
    if (held_) Set(F_UNLCK);
    held_ = false;
  }

 private:
  bool Set(short type) { return platform::SetFileLock(fd_, type, start_, length_); }

  int fd_ = -1;
  bool held_ = false;
  off_t start_;
  off_t length_;
};

// A player's record as a test writes it into KLUNE.USR: the name padded to its 30 places.
inline PlayerRecord PlayerRecordOf(const std::string& name, const std::string& month, double score,
                                   int plays, const std::string& date, int turns) {
  PlayerRecord r;
  r.PlayMonth = month;
  r.PlayerName = name;
  r.PlayerName.resize(30, ' ');
  r.HiScore = score;
  r.MonthPlays = static_cast<int16_t>(plays);
  r.LastPlayDate = date;
  r.TurnsToday = static_cast<int16_t>(turns);
  return r;
}

// KLUNE.USR's bytes: the records one after another.
inline std::string UsrBytes(const std::vector<PlayerRecord>& records) {
  std::string bytes;
  for (const PlayerRecord& r : records) bytes += EncodePlayerRecord(r);
  return bytes;
}

}  // namespace klune

#endif  // KLUNE_TEST_DIR_H_
