/*
 * Tests the record's byte layout, how Open repairs the stored value, and that reserved and
 * trailing bytes are kept through changes. It also checks that two stores see each other's changes
 * and that concurrent adds from eight nodes all count.
 */
#include "klune/jackpot.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>

#include "testing/run_nodes.h"
#include "testing/scoped_test_dir.h"

namespace klune {
namespace {

using testing_support::RunNodes;
using testing_support::ScopedTestDir;

// Builds the exact bytes a file would hold for `points`, so tests can compare whole files.
std::string Record(double points, std::string reserved = std::string(50, '\0')) {
  return EncodeJackpotRecord(JackpotRecord{points, reserved});
}

TEST(JackpotRecordTest, Bytes) {
  std::string reserved;
  for (int i = 0; i < 50; ++i) reserved += static_cast<char>('a' + i % 26);
  std::string bytes = Record(100, reserved);
  ASSERT_EQ(bytes.size(), kJackpotRecordSize);
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x00\x00\x00\x00\x00\x00\x59\x40", 8));
  EXPECT_EQ(bytes.substr(8), reserved);
  JackpotRecord back = DecodeJackpotRecord(bytes);
  EXPECT_EQ(back.JackpotPoints, 100);
  EXPECT_EQ(back.Reserved, reserved);
  // An empty input decodes to 0, which is below the floor.
  EXPECT_EQ(DecodeJackpotRecord("").JackpotPoints, 0);
}

TEST(JackpotStoreTest, FirstUseCreatesTheFileAtTheFloor) {
  ScopedTestDir dir;
  JackpotStore store;
  store.Open();
  EXPECT_EQ(store.Read(), 100);
  EXPECT_EQ(ScopedTestDir::Read("Jackpot"), Record(100));
}

TEST(JackpotStoreTest, OpenRaisesLowDamagedOrShortValuesToTheFloor) {
  struct Case {
    const char* name;
    std::string bytes;
    double value;
  } cases[] = {
      {"empty", "", 100},
      {"below the floor", Record(42), 100},
      {"negative", Record(-5000), 100},
      {"not a number", Record(NAN), 100},
      {"infinite", Record(INFINITY), 100},
      {"short record", std::string("\x00\x00\x00\x00\x00\x00\x59", 7), 100},
      {"at the floor", Record(100), 100},
      {"above", Record(4321), 4321},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTestDir dir;
    ScopedTestDir::Write("Jackpot", c.bytes);
    JackpotStore store;
    store.Open();
    EXPECT_EQ(store.Read(), c.value);
    // Open always writes a full record back, so even an empty or short file ends up 58 bytes long.
    EXPECT_EQ(ScopedTestDir::Read("Jackpot").size(), kJackpotRecordSize);
  }
}

TEST(JackpotStoreTest, ChangesKeepReservedBytesAndAnyTail) {
  ScopedTestDir dir;
  std::string reserved(50, '\x11');
  reserved[49] = '\x7F';
  ScopedTestDir::Write("jackpot", Record(500, reserved) + "TAIL");
  JackpotStore store;
  store.Open();
  // Worked run: 500 + 25 = 525; Collect returns 525 and stores 100; then 100 + 7 = 107, with
  // "TAIL" still after the record.
  EXPECT_EQ(store.Add(25), 525);
  EXPECT_EQ(store.Collect(), 525);
  EXPECT_EQ(store.Read(), 100);
  EXPECT_EQ(store.Add(7), 107);
  EXPECT_EQ(ScopedTestDir::Read("jackpot"), Record(107, reserved) + "TAIL");
}

TEST(JackpotStoreTest, AnotherNodesChangeIsSeen) {
  ScopedTestDir dir;
  JackpotStore node1, node2;
  node1.Open();
  node2.Open();
  node1.Add(400);
  // Each Read goes to the file under the lock, so node2 sees 100 + 400 = 500 without reopening.
  EXPECT_EQ(node2.Read(), 500);
  EXPECT_EQ(node2.Collect(), 500);
  EXPECT_EQ(node1.Read(), 100);
}

TEST(JackpotConcurrencyTest, EveryChangeOfEveryNodeCounts) {
  ScopedTestDir dir;
  constexpr int kNodes = 8;
  constexpr int kChanges = 500;
  {
    JackpotStore store;
    store.Open();
  }
  ASSERT_TRUE(RunNodes(kNodes, [](int node) {
    JackpotStore store;
    store.Open();
    for (int i = 0; i < kChanges; ++i) store.Add(node * 1000 + i % 17 + 1);
    return true;
  }));
  // Each node adds node*1000*500 plus 4465, the sum of i%17+1 over 500 steps. Over nodes 0 to 7
  // that is 14,000,000 + 35,720 + 100 = 14,035,820.
  double expected = 100;
  for (int node = 0; node < kNodes; ++node) {
    for (int i = 0; i < kChanges; ++i) expected += node * 1000 + i % 17 + 1;
  }
  JackpotStore store;
  store.Open();
  // Every partial sum is an integer far below 2^53, so exact equality holds whatever order the
  // adds landed in.
  EXPECT_EQ(store.Read(), expected);
  RecordProperty("final_jackpot", std::to_string(static_cast<long long>(expected)));
}

}  // namespace
}  // namespace klune
