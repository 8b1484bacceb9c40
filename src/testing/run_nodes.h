#ifndef TESTING_RUN_NODES_H_
#define TESTING_RUN_NODES_H_

// Several real processes working on the same files at once, as several BBS nodes do.

#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace testing_support {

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

}  // namespace testing_support

#endif  // TESTING_RUN_NODES_H_
