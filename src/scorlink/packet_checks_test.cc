/*
 * Exercises the packet checks and the text-line helpers through tables of cases, each run under
 * SCOPED_TRACE so a failure names its case. Headers start from NewScoreHeader and are filled
 * through FillOwnSettings with a door's row from FindDoorByShortName, or are built by SenderHeader
 * from lines made by KluneConfigLines. The configuration vectors hold values at the line numbers
 * each DoorRow names. Every expected code or field follows from tracing those values through the
 * checks.
 */
#include "scorlink/packet_checks.h"

#include <gtest/gtest.h>

#include <limits>

#include "scorlink/scorlink_test_util.h"

namespace scorlink {
namespace {

TEST(PacketChecksTest, OwnSettingsGoIntoTheHeader) {
  // The last three arguments become settings A, B and C, as the expectations below show.
  std::vector<std::string> config = KluneConfigLines("001", "1234567", "y", "No");
  scoreboard::ScoreHeader h = scoreboard::NewScoreHeader();
  h.DoorText1 = "KEEP";
  // FitText cuts A to 5 characters, B is upper-cased, C keeps its first character, and the name is
  // padded to 8.
  FillOwnSettings(*FindDoorByShortName("KLUNE"), config, h);
  EXPECT_EQ(h.SettingA, "12345");
  EXPECT_EQ(h.SettingB, "Y");
  EXPECT_EQ(h.SettingC, "N");
  EXPECT_EQ(h.HeaderDoorName, "KLUNE   ");
  EXPECT_EQ(h.DoorText1, "KEEP");  // KLUNE has no door-specific fields
  EXPECT_EQ(h.Reserved, " ");
}

TEST(PacketChecksTest, DoorSpecificFieldsOfOtherDoors) {
  std::vector<std::string> config(50);
  for (int i = 0; i < 50; ++i) config[i] = std::to_string(100 + i);
  config[13] = "Z";  // line 14
  scoreboard::ScoreHeader grontel = scoreboard::NewScoreHeader();
  FillOwnSettings(*FindDoorByShortName("GRONTEL"), config, grontel);
  EXPECT_EQ(grontel.DoorText2, "Z");
  EXPECT_EQ(grontel.ExtraValues[0], 114);   // line 15
  EXPECT_EQ(grontel.ExtraValues[10], 124);  // line 25
  // Index 11 keeps the zero it had from NewScoreHeader.
  EXPECT_EQ(grontel.ExtraValues[11], 0);
  EXPECT_EQ(grontel.HeaderDoorName, "GRONTEL ");
  scoreboard::ScoreHeader cronda = scoreboard::NewScoreHeader();
  FillOwnSettings(*FindDoorByShortName("CRONDA"), config, cronda);
  EXPECT_EQ(cronda.DoorText3, "131");
  scoreboard::ScoreHeader varso = scoreboard::NewScoreHeader();
  FillOwnSettings(*FindDoorByShortName("VARSO"), config, varso);
  EXPECT_EQ(varso.DoorText1, "Z         ");
  scoreboard::ScoreHeader fenrask = scoreboard::NewScoreHeader();
  FillOwnSettings(*FindDoorByShortName("FENRASK"), config, fenrask);
  EXPECT_EQ(fenrask.ExtraValues[0], 131);  // line 32
  EXPECT_EQ(fenrask.ExtraValues[7], 138);  // line 39
  // The header name is the row's HeaderName cut to 8 characters, not the short name.
  EXPECT_EQ(fenrask.HeaderDoorName, "FENRASKE");
}

// Own settings are A 10, B Y and C N. Each sender differs in the settings its case names, and the
// code of the last failing test wins.
TEST(PacketChecksTest, KluneSettingsCodesLastFailureWins) {
  std::vector<std::string> own = KluneConfigLines("000", "10", "Y", "N");
  const DoorRow& klune = *FindDoorByShortName("KLUNE");
  struct Case {
    const char* name;
    std::vector<std::string> sender;
    int code;
  } cases[] = {
      {"same", KluneConfigLines("001", "10", "Y", "N"), 0},
      {"A as value", KluneConfigLines("001", " 10 turns", "y", "n"), 0},
      {"A differs", KluneConfigLines("001", "11", "Y", "N"), 1},
      {"B differs", KluneConfigLines("001", "10", "N", "N"), 2},
      {"C differs", KluneConfigLines("001", "10", "Y", "Y"), 4},
      {"A and C differ", KluneConfigLines("001", "9", "Y", "Y"), 4},
      {"A and B differ", KluneConfigLines("001", "9", "N", "N"), 2},
  };
  // "A as value" passes because " 10 turns" reads as 10 and lower-case B and C are upper-cased.
  // With A and C wrong the result is 4; with A and B wrong it is 2.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SettingsErrorCode(SenderHeader(c.sender), klune, own), c.code);
  }
}

// Here the receiver's own lines are longer than the one-character header fields, so the whole-line
// comparisons fail.
TEST(PacketChecksTest, WholeLinesBAndCMustBeOneCharacter) {
  const DoorRow& klune = *FindDoorByShortName("KLUNE");
  scoreboard::ScoreHeader h = SenderHeader(KluneConfigLines("001", "10", "Y", "N"));
  EXPECT_EQ(SettingsErrorCode(h, klune, KluneConfigLines("000", "10", "YES", "N")), 2);
  EXPECT_EQ(SettingsErrorCode(h, klune, KluneConfigLines("000", "10", "Y", "NO")), 4);
  h.SettingB = std::string(1, '\0');  // a header that carries no setting B passes
  EXPECT_EQ(SettingsErrorCode(h, klune, KluneConfigLines("000", "10", "YES", "N")), 0);
}

TEST(PacketChecksTest, ExtraChecksOfOtherDoors) {
  // Every line reads 5, so every numeric test passes until one value is changed.
  std::vector<std::string> own(50, "5");
  own[13] = "Q";  // GRONTEL's DoorText2 line
  const DoorRow& grontel = *FindDoorByShortName("GRONTEL");
  scoreboard::ScoreHeader h = scoreboard::NewScoreHeader();
  FillOwnSettings(grontel, own, h);
  EXPECT_EQ(SettingsErrorCode(h, grontel, own), 0);
  struct Case {
    int extra_index;  // -1: DoorText2
    int code;
  } cases[] = {{-1, 3}, {0, 5}, {5, 10}, {10, 15}};
  // GRONTEL's extras start at code 5, so index 5 fails with 10 and index 10 with 15. DoorText2 "q"
  // fails with 3 because case counts there.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra_index);
    scoreboard::ScoreHeader bad = h;
    if (c.extra_index < 0) {
      bad.DoorText2 = "q";
    } else {
      bad.ExtraValues[c.extra_index] = 6;
    }
    EXPECT_EQ(SettingsErrorCode(bad, grontel, own), c.code);
  }
  const DoorRow& varso = *FindDoorByShortName("VARSO");
  scoreboard::ScoreHeader v = scoreboard::NewScoreHeader();
  own[13] = "12";
  FillOwnSettings(varso, own, v);
  v.DoorText1 = "12.0";  // compared as values
  EXPECT_EQ(SettingsErrorCode(v, varso, own), 0);
  v.DoorText1 = "13";
  EXPECT_EQ(SettingsErrorCode(v, varso, own), 3);
  const DoorRow& fenrask = *FindDoorByShortName("FENRASK");
  scoreboard::ScoreHeader f = scoreboard::NewScoreHeader();
  FillOwnSettings(fenrask, own, f);
  // FENRASK's eighth extra fails with 11, so its extras start at code 4.
  f.ExtraValues[7] = 99;
  EXPECT_EQ(SettingsErrorCode(f, fenrask, own), 11);
}

TEST(PacketChecksTest, MonthTable) {
  // T is this month, P the month before it, and other is neither. The table covers day 1 with each
  // flag and each kind of record month, then later days.
  const int T = 3, P = 2, other = 11;
  struct Case {
    int day, flag, record_month;
    MonthVerdict verdict;
  } cases[] = {
      {1, 0, P, MonthVerdict::kMerged},        {1, 0, T, MonthVerdict::kDropped},
      {1, 0, other, MonthVerdict::kMerged},    {1, 1, P, MonthVerdict::kBypassed},
      {1, 1, T, MonthVerdict::kDropped},       {1, 1, other, MonthVerdict::kBypassed},
      {2, 0, P, MonthVerdict::kBypassed},      {2, 1, T, MonthVerdict::kMerged},
      {31, 0, other, MonthVerdict::kBypassed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.day) + "/" + std::to_string(c.flag) + "/" +
                 std::to_string(c.record_month));
    EXPECT_EQ(CheckMonth(c.day, c.flag, T, c.record_month), c.verdict);
  }
  EXPECT_EQ(PreviousMonth(1), 12);
  EXPECT_EQ(PreviousMonth(3), 2);
}

TEST(TextLinesTest, NumericValueAndLines) {
  // NumericValue skips leading blanks, reads the number at the front and gives 0 when there is
  // none: "03-05" reads 3, while "-" and "abc" read 0.
  struct Case {
    const char* text;
    double value;
  } cases[] = {{"10", 10},
               {"  42abc", 42},
               {"-7", -7},
               {"abc", 0},
               {"", 0},
               {"3.5", 3.5},
               {"+2", 2},
               {"001", 1},
               {"03-05", 3},
               {"999999999999999", 999999999999999.0},
               {"12345678901234567", 12345678901234567.0},
               {"-", 0},
               {" 7.", 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_DOUBLE_EQ(NumericValue(c.text), c.value);
  }
  // Lines end at CR LF or LF, an empty line between them is kept, and the final control byte is
  // not part of "last".
  std::vector<std::string> lines = SplitLines("a\r\nb\n\r\nlast\x1a");
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "", "last"}));
  // LineAt counts from 1 and gives "" past the end.
  EXPECT_EQ(LineAt(lines, 2), "b");
  EXPECT_EQ(LineAt(lines, 9), "");
  // Only ASCII letters change; byte 0xe9 stays as it is.
  EXPECT_EQ(UpperCase("abc-Z\xe9"), "ABC-Z\xe9");
}

TEST(HeaderDamage, OnlyFieldsOfTheWrongFormCount) {
  // The header a KLUNE BBS with every line "5" writes; each case changes its own copy.
  const scoreboard::ScoreHeader sound = [] {
    scoreboard::ScoreHeader h = scoreboard::NewScoreHeader();
    FillOwnSettings(*FindDoorByShortName("KLUNE"), std::vector<std::string>(32, "5"), h);
    return h;
  }();
  struct Case {
    const char* name;
    void (*change)(scoreboard::ScoreHeader&);
    const char* damage;
  } cases[] = {
      {"as written", [](scoreboard::ScoreHeader&) {}, ""},
      {"a month named", [](scoreboard::ScoreHeader& h) { h.WinnerMonth = "12"; }, ""},
      {"an unknown door", [](scoreboard::ScoreHeader& h) { h.HeaderDoorName = "DICE    "; }, ""},
      {"settings that differ", [](scoreboard::ScoreHeader& h) { h.SettingA = "abc  "; }, ""},
      {"zero bytes", [](scoreboard::ScoreHeader& h) { h.SettingB = std::string(1, '\0'); }, ""},
      {"month 13", [](scoreboard::ScoreHeader& h) { h.WinnerMonth = "13"; },
       "Winner Month Not a Month"},
      {"month of letters", [](scoreboard::ScoreHeader& h) { h.WinnerMonth = "ab"; },
       "Winner Month Not a Month"},
      {"score NaN",
       [](scoreboard::ScoreHeader& h) { h.WinnerScore = std::numeric_limits<double>::quiet_NaN(); },
       "Winner Score Not a Number"},
      {"control in the door name", [](scoreboard::ScoreHeader& h) { h.HeaderDoorName = "KLU\x1bNE  "; },
       "Door Name Not Text"},
      {"control in a setting", [](scoreboard::ScoreHeader& h) { h.SettingC = "\x7f"; },
       "Settings Not Text"},
      {"two at once",
       [](scoreboard::ScoreHeader& h) {
         h.WinnerMonth = "\x01\x02";
         h.SettingA = "\n    ";
       },
       "Winner Month Not a Month, Settings Not Text"},
  };
  // The first five cases change values, not form, and report no damage. "two at once" lists its
  // fields in the order the checks run.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scoreboard::ScoreHeader h = sound;
    c.change(h);
    EXPECT_EQ(HeaderDamage(h), c.damage);
  }
}

}  // namespace
}  // namespace scorlink
