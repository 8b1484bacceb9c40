#include "platform/file_lock.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <vector>

#include "testing/fakes.h"
#include "testing/temp_dir.h"

namespace platform {
namespace {

// A wait whose pauses run a script: each pause is recorded with the time waited so far (ten
// milliseconds a pause on its own counter), and `on_pause` decides whether to go on.
class ScriptedLockWait : public LockWait {
 public:
  explicit ScriptedLockWait(std::function<bool(int)> on_pause) : on_pause_(std::move(on_pause)) {}
  bool Pause(int64_t waited_millis) override {
    waited.push_back(waited_millis);
    now_ += 10;
    return on_pause_(static_cast<int>(waited.size()));
  }
  void Done() override { ++done; }
  int64_t NowMillis() override { return now_; }

  std::vector<int64_t> waited;
  int done = 0;

 private:
  std::function<bool(int)> on_pause_;
  int64_t now_ = 1000;
};

class FileLockTest : public ::testing::Test {
 protected:
  FileLockTest() {
    dir.Write("F", std::string(100, 'x'));
    const std::string path = (dir.path() / "F").string();
    mine = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    other = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  }
  ~FileLockTest() override {
    ::close(mine);
    ::close(other);
  }
  testing_support::TempDir dir;
  int mine = -1;
  int other = -1;  // another open of the file: its locks exclude ours as another process's do
};

TEST_F(FileLockTest, AFreeLockIsTakenWithoutWaiting) {
  ScriptedLockWait wait([](int) { return true; });
  ASSERT_TRUE(TakeFileLock(mine, F_WRLCK, 10, 52, &wait));
  EXPECT_TRUE(wait.waited.empty());
  EXPECT_EQ(wait.done, 0);
  // Held now: the other open cannot have those bytes, but may have the bytes beside them.
  EXPECT_FALSE(SetFileLock(other, F_RDLCK, 61, 1));
  EXPECT_TRUE(SetFileLock(other, F_WRLCK, 62, 10));
}

TEST_F(FileLockTest, AReadLockHeldElsewhereIsWaitedForUntilTheWaitGivesUp) {
  ASSERT_TRUE(SetFileLock(other, F_RDLCK, 0, 0));
  ScriptedLockWait wait([](int pause) { return pause < 3; });
  errno = 0;
  EXPECT_FALSE(TakeFileLock(mine, F_WRLCK, 0, 58, &wait));
  EXPECT_EQ(errno, EAGAIN);
  EXPECT_EQ(wait.waited, (std::vector<int64_t>{0, 10, 20}));
  EXPECT_EQ(wait.done, 1);  // told once that the wait is over (the notice goes)
}

TEST_F(FileLockTest, ALockFreedDuringTheWaitIsTaken) {
  ASSERT_TRUE(SetFileLock(other, F_WRLCK, 0, 0));
  ScriptedLockWait wait([this](int pause) {
    if (pause == 2) SetFileLock(other, F_UNLCK, 0, 0);
    return true;
  });
  ASSERT_TRUE(TakeFileLock(mine, F_WRLCK, 52, 52, &wait));
  EXPECT_EQ(wait.waited.size(), 2u);
  EXPECT_EQ(wait.done, 1);
  EXPECT_FALSE(SetFileLock(other, F_WRLCK, 52, 1));
}

TEST_F(FileLockTest, AFailureOtherThanABusyLockIsNotWaitedFor) {
  ScriptedLockWait wait([](int) { return true; });
  errno = 0;
  EXPECT_FALSE(TakeFileLock(-1, F_WRLCK, 0, 1, &wait));
  EXPECT_EQ(errno, EBADF);
  EXPECT_TRUE(wait.waited.empty());
}

// The plain wait, as every program without a caller to tell waits, on a fake clock: a lock
// held for good is given up when the waited time reaches the limit, not a retry earlier and
// not a retry later. Should the wait go on much past its limit, the clock stops it with an
// exception of its own, so a wrong limit fails here at once and says so.
TEST_F(FileLockTest, ThePlainWaitGivesUpExactlyAtItsLimit) {
  struct StillWaiting {
    int64_t at;
  };
  struct Case {
    const char* env;  // KLUNE_LOCK_WAIT; nullptr: not set
    int64_t limit;
  } cases[] = {{nullptr, 15000}, {"3", 3000}, {"1", 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env ? c.env : "(unset)");
    if (c.env) {
      ::setenv("KLUNE_LOCK_WAIT", c.env, 1);
    } else {
      ::unsetenv("KLUNE_LOCK_WAIT");
    }
    ASSERT_TRUE(SetFileLock(other, F_WRLCK, 0, 0));
    testing_support::FakeClock clock;
    const int64_t start = clock.MonotonicMillis();
    const int64_t cut_off = start + 2 * c.limit + 1000;
    clock.At(cut_off, [&clock] { throw StillWaiting{clock.MonotonicMillis()}; });
    PlainLockWait wait(LockWaitLimitMillis(), clock);
    errno = 0;
    try {
      EXPECT_FALSE(TakeFileLock(mine, F_WRLCK, 0, 58, &wait));
      EXPECT_EQ(errno, EAGAIN);
      // Slept the limit in retries of kLockRetryMillis, and no more.
      EXPECT_EQ(clock.MonotonicMillis() - start, c.limit);
      EXPECT_EQ(clock.wait_calls(), c.limit / kLockRetryMillis);
    } catch (const StillWaiting& late) {
      ADD_FAILURE() << "still waiting for the lock after " << late.at - start
                    << " ms; the limit is " << c.limit << " ms";
    }
    ASSERT_TRUE(SetFileLock(other, F_UNLCK, 0, 0));

    // A lock let go at the last retry before the limit is still taken.
    ASSERT_TRUE(SetFileLock(other, F_WRLCK, 0, 0));
    testing_support::FakeClock late_clock;
    late_clock.At(late_clock.MonotonicMillis() + c.limit - kLockRetryMillis,
                  [this] { SetFileLock(other, F_UNLCK, 0, 0); });
    PlainLockWait late_wait(LockWaitLimitMillis(), late_clock);
    EXPECT_TRUE(TakeFileLock(mine, F_WRLCK, 0, 58, &late_wait));
    EXPECT_EQ(late_clock.MonotonicMillis(), c.limit - kLockRetryMillis);
    ASSERT_TRUE(SetFileLock(mine, F_UNLCK, 0, 0));
  }
  ::unsetenv("KLUNE_LOCK_WAIT");
}

TEST(LockWaitLimit, FifteenSecondsUnlessTheEnvironmentSaysFewer) {
  struct Case {
    const char* value;  // nullptr: not set
    int64_t millis;
  } cases[] = {{nullptr, 15000}, {"", 15000},   {"1", 1000},   {"15", 15000}, {"7", 7000},
               {"0", 15000},     {"16", 15000}, {"-3", 15000}, {"3s", 15000}, {"x", 15000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    if (c.value) {
      ::setenv("KLUNE_LOCK_WAIT", c.value, 1);
    } else {
      ::unsetenv("KLUNE_LOCK_WAIT");
    }
    EXPECT_EQ(LockWaitLimitMillis(), c.millis);
  }
  ::unsetenv("KLUNE_LOCK_WAIT");
}

}  // namespace
}  // namespace platform
