/*
 * Checks that parsing yields the door name, configuration name, hub flag and error for node, hub
 * and faulty tails. It also checks the message texts and the door table's order and lookups.
 */
#include "scorlink/command_line.h"

#include <gtest/gtest.h>

namespace scorlink {
namespace {

TEST(CommandLineTest, ParsesNodeAndHubForms) {
  struct Case {
    const char* tail;
    CommandLineError error;
    const char* door;
    const char* config;
    bool hub;
  } cases[] = {
      {"KLUNE KLUNE.CFG", CommandLineError::kNone, "KLUNE", "KLUNE.CFG", false},
      {"KLUNE KLUNE.CFG HUB", CommandLineError::kNone, "KLUNE", "KLUNE.CFG", true},
      {"klune klune.cfg hub", CommandLineError::kNone, "KLUNE", "KLUNE.CFG", true},
      {"   klune klune.cfg", CommandLineError::kNone, "KLUNE", "KLUNE.CFG", false},
      {"KLUNE HUB KLUNE.CFG", CommandLineError::kNone, "KLUNE", "", true},
      {"KLUNE /home/bbs/github/klune.cfg", CommandLineError::kNone, "KLUNE",
       "/HOME/BBS/GITHUB/KLUNE.CFG", false},
      {"VARSO C:\\DOORS\\VARSO.CFG HUB", CommandLineError::kNone, "VARSO", "C:\\DOORS\\VARSO.CFG",
       true},
      {"", CommandLineError::kMissing, "", "", false},
      {"    ", CommandLineError::kMissing, "", "", false},
      {"KLUNE", CommandLineError::kNoConfigName, "KLUNE", "", false},
      {"DICE", CommandLineError::kNoConfigName, "DICE", "", false},
      {"DICE DICE.CFG", CommandLineError::kInvalidDoor, "DICE", "DICE.CFG", false},
      {"KLUNE0 KLUNE.CFG", CommandLineError::kInvalidDoor, "KLUNE0", "KLUNE.CFG", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    CommandLine cmd = ParseCommandLine(c.tail);
    EXPECT_EQ(cmd.Error, c.error);
    // A missing tail fills no names, and a single word has no configuration or door row, so those
    // cases skip the checks that do not apply to them.
    if (c.error == CommandLineError::kMissing) continue;
    EXPECT_EQ(cmd.DoorName, c.door);
    if (c.error == CommandLineError::kNoConfigName) continue;
    EXPECT_EQ(cmd.ConfigName, c.config);
    EXPECT_EQ(cmd.Hub, c.hub);
    // A door row is found exactly when there is no error; DICE and KLUNE0 are not short names in
    // the table.
    EXPECT_EQ(cmd.Door != nullptr, c.error == CommandLineError::kNone);
  }
}

TEST(CommandLineTest, MessagesKeepTheirBlanks) {
  EXPECT_EQ(CommandLineMessage(CommandLineError::kMissing), " Command Line Parameters Missing ");
  EXPECT_EQ(CommandLineMessage(CommandLineError::kNoConfigName),
            " Configuration File Name Not Defined on Command Line ");
  EXPECT_EQ(CommandLineMessage(CommandLineError::kInvalidDoor),
            " Invalid Door Name Defined - Check Spelling on Command Line ");
}

TEST(DoorTableTest, SixteenDoorsInOrderWithTheirRows) {
  ASSERT_EQ(DoorTable().size(), 16u);
  std::string names;
  for (const DoorRow& row : DoorTable()) names += std::string(row.ShortName) + " ";
  EXPECT_EQ(names,
            "VARSO PLOVARE QUORBIN SKELDAN MIRTELO TAVU GRONTEL FENRASK HOLTIVE ZORB3 MAXTUL "
            "LUDRA KLUNE CRONDA TIRMEN QUINTOR ");
  const DoorRow* klune = FindDoorByShortName("KLUNE");
  ASSERT_NE(klune, nullptr);
  // The KLUNE row's line numbers and merge rule are pinned here, so a change to that row in the
  // table is noticed.
  EXPECT_EQ(klune->NodeLine, 32);
  EXPECT_EQ(klune->LineA, 6);
  EXPECT_EQ(klune->LineB, 15);
  EXPECT_EQ(klune->LineC, 16);
  EXPECT_EQ(klune->Rule, MergeRule::kReplace);
  EXPECT_EQ(FindDoorByHeaderName("PLOVARES"), FindDoorByShortName("PLOVARE"));
  EXPECT_EQ(FindDoorByHeaderName("SKELDANR"), FindDoorByShortName("SKELDAN"));
  EXPECT_EQ(FindDoorByHeaderName("KLUNE   "), klune);
  // The header-name lookup is case-sensitive, and KLUNE padded with trailing blanks still finds
  // its row.
  EXPECT_EQ(FindDoorByHeaderName("klune"), nullptr);
  EXPECT_EQ(FindDoorByHeaderName("PLOVARE"), nullptr);  // the header form is PLOVARES
}

}  // namespace
}  // namespace scorlink
