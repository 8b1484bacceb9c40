#ifndef KLUNE_LOCK_TEST_UTIL_H_
#define KLUNE_LOCK_TEST_UTIL_H_

// Test support for locks another process holds: what HATCHW.ERR must hold once the door has
// given a lock up.

#include <gtest/gtest.h>

#include <string>

namespace klune {

// `log` (all of HATCHW.ERR) is exactly the two lines of one lock given up: error 70 at
// `location` on `date` ("MM-DD-YYYY", any time of day), then `what`.
inline void ExpectLockGivenUpLog(const std::string& log, int location, const std::string& date,
                                 const std::string& what) {
  const std::string first =
      "Hatchway: ERROR #  70  in Line " + std::to_string(location) + "  ON " + date + " AT ";
  const size_t first_end = log.find("\r\n");
  ASSERT_NE(first_end, std::string::npos) << log;
  EXPECT_EQ(log.substr(0, first.size()), first) << log;
  EXPECT_EQ(first_end, first.size() + 8) << log;  // HH:MM:SS
  EXPECT_EQ(log.substr(first_end + 2), what + "\r\n") << log;
}

}  // namespace klune

#endif  // KLUNE_LOCK_TEST_UTIL_H_
