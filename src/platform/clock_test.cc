#include "platform/clock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/signals.h"

namespace platform {
namespace {

// A SIGTERM that comes just before the door goes to sleep must not leave it asleep until the
// next thing is due (up to 30 seconds): the wait ends at once. Run in a child, since the
// signal marks the whole process as hung up.
TEST(RealClockWait, AHangupSignalThatCameBeforeTheSleepEndsItAtOnce) {
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      InstallHangupSignals();
      raise(sig);
      RealClock clock;
      const int64_t start = clock.MonotonicMillis();
      clock.Wait(20000, {});
      _exit(clock.MonotonicMillis() - start < 10000 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the sleep ran its full length after the signal";
  }
}

}  // namespace
}  // namespace platform
