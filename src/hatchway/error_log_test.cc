#include "hatchway/error_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "testing/test_door.h"

namespace hatchway {
namespace {

platform::LocalTime At(int y, int mo, int d, int h, int mi, int s) {
  platform::LocalTime t;
  t.year = y;
  t.month = mo;
  t.day = d;
  t.hour = h;
  t.minute = mi;
  t.second = s;
  return t;
}

TEST(ErrorLog, LineFormsByteForByte) {
  const platform::LocalTime when = At(1994, 4, 5, 13, 45, 10);
  EXPECT_EQ(FormatErrorLine(53, 120, when),
            "Hatchway: ERROR #  53  in Line 120  ON 04-05-1994 AT 13:45:10");
  EXPECT_EQ(FormatPendingErrorLine(53, 120, when),
            "Hatchway: ERROR #  53  AT LINE  120  ON 04-05-1994 AT 13:45:10");
  EXPECT_EQ(FormatErrorLine(6, 0, At(2026, 12, 31, 0, 0, 5)),
            "Hatchway: ERROR #  6  in Line 0  ON 12-31-2026 AT 00:00:05");
  EXPECT_EQ(PrintForm(-7), "-7 ");
}

TEST(ErrorLog, Descriptions) {
  EXPECT_EQ(ErrorDescription(53), "File not found");
  EXPECT_EQ(ErrorDescription(61), "Disk Full");
  EXPECT_EQ(ErrorDescription(75), "Path/File access error");
  EXPECT_EQ(ErrorDescription(12), "Undefined error");
  EXPECT_EQ(ErrorDescription(-1), "Undefined error");
}

// Runs in a fresh temporary directory, the door's current directory, and returns to the
// previous one afterwards.
class InTempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    dir_ = std::filesystem::temp_directory_path() /
           ("hatchway_err_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  static std::string Slurp(const char* name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::filesystem::path old_, dir_;
};

using HandleErrorTest = InTempDir;

TEST_F(HandleErrorTest, BannerOnLocalScreenAndTwoLinesOldestFirst) {
  testing_support::TestDoor first;
  EXPECT_TRUE(first.EndsDoor([&] { first.door.HandleError(53, 120); }));
  EXPECT_EQ(first.screen.At(8, 20).ch == '#' || first.screen.At(8, 21).ch == '#', true);
  EXPECT_EQ(first.screen.RowText(20).substr(19, 34), "File not found  Aborting.......   ");
  EXPECT_EQ(first.screen.At(20, 20).attr, 0x8C);
  EXPECT_EQ(first.line.sent(), "");  // nothing reaches the caller

  testing_support::TestDoor second;
  EXPECT_TRUE(second.EndsDoor([&] { second.door.HandleError(12, 7); }));
  EXPECT_EQ(second.screen.RowText(20).substr(19, 15), "Undefined error");
  EXPECT_EQ(Slurp("HATCHW.ERR"),
            "Hatchway: ERROR #  53  in Line 120  ON 04-05-1994 AT 13:45:12\r\n"
            "Hatchway: ERROR #  12  in Line 7  ON 04-05-1994 AT 13:45:12\r\n");
}

TEST_F(HandleErrorTest, BigBannerCoversEightRowsAndFortyEightColumns) {
  testing_support::TestDoor t;
  t.door.DrawBigText("ERROR!", "#", 8, 20, 0xCF);
  int top = 99, bottom = 0, left = 99, right = 0;
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      if (t.screen.At(row, col).ch != '#') continue;
      EXPECT_EQ(t.screen.At(row, col).attr, 0xCF);
      top = std::min(top, row);
      bottom = std::max(bottom, row);
      left = std::min(left, col);
      right = std::max(right, col);
    }
  }
  EXPECT_EQ(top, 8);
  EXPECT_EQ(bottom, 14);  // the last font row of these letters is empty
  EXPECT_GE(left, 20);
  EXPECT_LE(right, 67);
  EXPECT_EQ(t.line.sent(), "");
}

}  // namespace
}  // namespace hatchway
