// The real klune program behind a BBS that never tells the door of a hang-up: the caller
// quits and is gone while the top-players page waits for a key. The page gives up after a
// short pause instead of the five minutes of the inactivity limit.
//
// The door's clock runs twenty times as fast here: the 20-second pause takes one real second,
// the old five-minute wait fifteen, past the bound below.
#include <gtest/gtest.h>

#include <string>

#include "klune/bbs_node_test_util.h"

namespace {

using klune::BbsNode;

TEST(QuitPause, TheTopPlayersPageAfterQuittingDoesNotWaitFiveMinutesForAGoneCaller) {
  BbsNode node(45);
  auto door = node.Start(" x20");
  door->Pump(5000, "Instructions");
  door->TypeAsCaller("n");
  door->Pump(3000, "Roll Dice");
  door->TypeAsCaller("\r");
  door->Pump(1000);
  door->TypeAsCaller("q");
  // The caller is gone from here on; the line stays open, as the BBS keeps it.
  door->Pump(10000, "Continue");
  ASSERT_NE(door->caller_output().find("Continue"), std::string::npos) << door->caller_output();
  EXPECT_EQ(door->WaitExit(8000), 0) << "still waiting for a key 8 s (160 door seconds) on";
  EXPECT_NE(door->caller_output().find("Thank you for using"), std::string::npos);
  EXPECT_EQ(node.dir().Read("HATCHW.ERR"), "");
}

}  // namespace
