/*
 * Tests the blackout rules: validation of one line, alone and after valid lines; inclusive period
 * ends; the listing's text; and the two screens CheckBlackout draws. The screens are read back by
 * feeding what the door sent into a virtual terminal.
 */
#include "klune/blackout.h"

#include <gtest/gtest.h>

#include "testing/test_door.h"
#include "testing/virtual_terminal.h"

namespace klune {
namespace {

// Every slot gets the placeholder first, so the named periods take the first slots in order and
// the rest mean no period.
BlackoutLines Lines(std::vector<std::string> periods) {
  BlackoutLines lines;
  lines.fill(kNoBlackout);
  for (size_t i = 0; i < periods.size(); ++i) lines[i] = periods[i];
  return lines;
}

TEST(BlackoutTest, Validation) {
  struct Case {
    const char* line;
    bool valid;
  } cases[] = {{"XXXX/YYYY", true},  {"0200/0430", true}, {"2300/0100", false},
               {"0200/0200", false}, {"0200/043", false}, {"0200-0430", false},
               {"xxxx/yyyy", false}, {"", false},         {"0200/0430 ", false},
               {"2500/2600", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(BlackoutLinesValid(Lines({c.line})), c.valid);
    // The line under test stands third here, so one bad line fails the whole set whatever valid
    // lines come before it.
    EXPECT_EQ(BlackoutLinesValid(Lines({"0100/0200", "XXXX/YYYY", c.line})), c.valid);
  }
}

TEST(BlackoutTest, BothEndsBelongToThePeriod) {
  BlackoutLines lines = Lines({"0200/0430"});
  EXPECT_FALSE(InBlackout(lines, 159));
  EXPECT_TRUE(InBlackout(lines, 200));
  EXPECT_TRUE(InBlackout(lines, 430));
  EXPECT_FALSE(InBlackout(lines, 431));
  // With only placeholders there is no period, so no time is in blackout.
  EXPECT_FALSE(InBlackout(Lines({}), 200));
  EXPECT_TRUE(InBlackout(Lines({"0100/0130", "1200/1300"}), 1245));
}

TEST(BlackoutTest, ListingOfEveryPeriod) {
  std::vector<std::string> listing =
      BlackoutListing(Lines({"0200/0430", "XXXX/YYYY", "2200/2359"}));
  ASSERT_EQ(listing.size(), 2u);
  EXPECT_EQ(listing[0], "Between  02:00 and 04:30");
  EXPECT_EQ(listing[1], "         22:00 and 23:59");
}

class BlackoutScreenTest : public ::testing::Test {
 protected:
  testing_support::TestDoor t;
  testing_support::VirtualTerminal term;
  void Feed() { term.Feed(t.line.TakeSent()); }
};

TEST_F(BlackoutScreenTest, OpenDoorShowsNothing) {
  EXPECT_FALSE(t.EndsDoor([&] { CheckBlackout(t.door, Lines({"0200/0430"}), 431); }));
  EXPECT_EQ(t.line.sent(), "");
}

TEST_F(BlackoutScreenTest, ClosedDoorListsThePeriodsAndEnds) {
  // This Enter answers the PressEnter that follows the notice, one second in.
  t.line.Type("\r", 1000);
  EXPECT_TRUE(t.EndsDoor([&] { CheckBlackout(t.door, Lines({"0100/0130", "1200/1300"}), 1245); }));
  std::string sent = t.line.sent();
  size_t press = sent.find("Press (");
  ASSERT_NE(press, std::string::npos);
  // Only the output before the "Press (" prompt is fed in, so the terminal holds the notice as
  // drawn, before the prompt and the clearing that follows it.
  term.Feed(sent.substr(0, press));
  EXPECT_EQ(term.RowText(8).substr(25, 26), "This Door is Not Available");
  EXPECT_EQ(term.RowText(10).substr(26, 24), "Between  01:00 and 01:30");
  EXPECT_EQ(term.RowText(11).substr(26, 24), "         12:00 and 13:00");
  EXPECT_EQ(term.RowText(16).substr(27, 22), "Please Try Again Later");
  EXPECT_EQ(term.Fg(8, 26), 7);
  EXPECT_EQ(term.Bg(8, 26), 1);
}

TEST_F(BlackoutScreenTest, MalformedLineEndsTheDoorWithTheErrorScreen) {
  EXPECT_TRUE(t.EndsDoor([&] { CheckBlackout(t.door, Lines({"2300/0100"}), 1200); }));
  std::string sent = t.line.sent();
  std::string text = " CONFIG FILE ERROR - BLACKOUT PERIOD Parameter ";
  size_t at = sent.find(text);
  ASSERT_NE(at, std::string::npos);
  term.Feed(sent.substr(0, at + text.size()));
  // The text is 47 characters long: (80 - 47) / 2 = 16 in integer division. RowText counts from 0,
  // so substr from 15 reads the text from column 16.
  int col = (80 - static_cast<int>(text.size())) / 2;
  EXPECT_EQ(term.RowText(12).substr(static_cast<size_t>(col - 1), text.size()), text);
  EXPECT_TRUE(term.Blink(12, col + 1));
  EXPECT_EQ(term.Bg(12, col + 1), 4);
  // The error screen waits 5 seconds before the door ends, so at least 5000 ms pass on the fake
  // clock.
  EXPECT_GE(t.clock.waited_millis(), 5000);
}

}  // namespace
}  // namespace klune
