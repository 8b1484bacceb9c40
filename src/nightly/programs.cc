/*
 * Starts outside programs and locates them for the nightly run. RunProgram forks; the child reads
 * /dev/null, writes both output streams to out_fd, changes into dir and executes. The parent waits
 * and returns the exit status, 128 plus a signal number, or 127 when starting or waiting fails.
 */
#include "nightly/programs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace nightly {

namespace fs = std::filesystem;

int RunProgram(const std::vector<std::string>& argv, const fs::path& dir, int out_fd) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = fork();
  // The child also exits 127 when chdir or exec fails, so 127 covers every case where the program
  // never ran.
  if (pid < 0) return 127;
  if (pid == 0) {
    int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0) dup2(null_fd, 0);
    if (out_fd >= 0) {
      dup2(out_fd, 1);
      dup2(out_fd, 2);
    }
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
    // A name with a slash runs as a path; a bare name is searched on PATH by execvp.
    if (argv[0].find('/') != std::string::npos) {
      execv(args[0], args.data());
    } else {
      execvp(args[0], args.data());
    }
    _exit(127);
  }
  int status = 0;
  // Retried when a signal interrupts the wait, so the child's status is not lost.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 127;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 127;
}

bool IsExecutable(const fs::path& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string FindProgram(const std::string& name, const std::vector<std::string>& also) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "";
  size_t start = 0;
  // Using <= lets the entry after the last colon be tried; empty entries are skipped, not read as
  // the current folder.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (!dir.empty() && IsExecutable(fs::path(dir) / name)) return (fs::path(dir) / name).string();
    start = end + 1;
  }
  for (const std::string& dir : also) {
    if (IsExecutable(fs::path(dir) / name)) return (fs::path(dir) / name).string();
  }
  return "";
}

}  // namespace nightly
